// How fast, and in how much memory, launcher::readHotlist reads a large hotlist file through the run-time layer,
// beside a baseline that only reads the same file and splits it into lines.
//
// Two shapes of list: many short entries (the two numbers, then caption, target and sometimes quoted parameters
// lines, CR LF line ends), and one huge line (the two numbers, then a single caption line of the whole size).
// Sizes of 1, 16 and 256 MiB; the files are written once at start-up and removed at the end. Every reading is
// of a file in the page cache, so the figures are of the code and not of the disk.
//
// The peak memory of a reading is measured in a fresh process per case (the high-water mark of the resident set
// never goes down): the growth of the resident set over what it was just before the reading, against the size
// of the file.
//
//   reader_bench            all sizes, then a summary table with the team's goals
//   reader_bench --quick    1 MiB only and a few iterations, for CI (also BENCH_QUICK=1)
// Google Benchmark's own flags (--benchmark_filter=..., ...) work as usual.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "doubles/recording_runtime.h"
#include "launcher/launcher.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr std::size_t kChunk = 64 * 1024;  // the baseline reads as the run-time layer's line reader does
const std::string kListPath = launcher::kInstallDir + launcher::kListName;

// The goals the team set.
constexpr double kMinThroughputRatio = 0.5;  // readHotlist against the baseline, at every size
constexpr double kMaxTimePerMiBGrowth = 1.2;  // time per MiB at any size against the smallest size
constexpr double kMaxPeakPerFileSize = 3.0;   // growth of the resident set during a reading

enum class Shape { ShortEntries, OneLine };

const char* shapeName(Shape shape) { return shape == Shape::ShortEntries ? "short-entries" : "one-line"; }

struct Case {
    Shape shape;
    std::uint64_t mebibytes;
    fs::path file;
    std::uint64_t bytes = 0;  // the file's actual size, once written
};

void writeList(Case& list);

std::string sizeName(std::uint64_t mebibytes) { return std::to_string(mebibytes) + "MiB"; }

// ---------------------------------------------------------------------------------------------------------------
// The list files

// A small deterministic generator, so that every run reads the same bytes.
class Dice {
public:
    std::uint32_t roll(std::uint32_t sides) {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return static_cast<std::uint32_t>(state_ % sides);
    }

private:
    std::uint64_t state_ = 0x9e3779b97f4a7c15u;
};

template <std::size_t N>
const char* pick(Dice& dice, const char* const (&choices)[N]) {
    return choices[dice.roll(N)];
}

// One entry as a user would write it: 2 or 3 lines of 5 to 60 characters.
std::string entry(Dice& dice, std::uint64_t number) {
    static const char* const captions[] = {"Mail",      "Calendar",     "Notes",       "Web search",
                                           "Terminal",  "Music player", "Photo album", "Backups",
                                           "Invoices",  "Project board", "Timesheet",  "Translator"};
    static const char* const vendors[] = {"Brightfield", "Oakline", "Tessaro", "Quillmark", "Harbour Soft"};
    static const char* const programs[] = {"mail.exe", "editor.exe", "player.exe", "viewer.exe", "sync.exe"};
    static const char* const sites[] = {"https://news.example.org/", "https://intranet.example.com/wiki/",
                                        "https://maps.example.net/?q=home", "https://example.com/tickets/open"};
    static const char* const parameters[] = {"\"/new\"", "\"--profile work\"", "\"-minimised\"",
                                             "\"C:\\Users\\ana\\Documents\\plan.txt\"", "\"/sync all\""};

    std::string text = pick(dice, captions);
    if (dice.roll(2) == 0) text += " " + std::to_string(number % 1000);
    text += "\r\n";
    switch (dice.roll(3)) {
        case 0:
            text += std::string("C:\\Program Files\\") + pick(dice, vendors) + "\\" + pick(dice, programs);
            break;
        case 1:
            text += pick(dice, sites);
            break;
        default:
            text += "D:\\Work\\notes-" + std::to_string(number) + ".txt";
            break;
    }
    text += "\r\n";
    if (dice.roll(2) == 0) text += std::string(pick(dice, parameters)) + "\r\n";
    return text;
}

class Writer {
public:
    explicit Writer(const fs::path& file) : out_(file, std::ios::binary | std::ios::trunc) {
        if (!out_) throw std::runtime_error("cannot write " + file.string());
    }
    void add(std::string_view text) {
        pending_ += text;
        if (pending_.size() >= kMiB) flush();
    }
    void flush() {
        out_.write(pending_.data(), static_cast<std::streamsize>(pending_.size()));
        pending_.clear();
        if (!out_) throw std::runtime_error("write failed");
    }

private:
    std::ofstream out_;
    std::string pending_;
};

const std::string kHeading = "120\r\n340\r\n";  // the window's top and left

// Entries until the next one would pass the size.
void writeShortEntries(const fs::path& file, std::uint64_t size) {
    Writer writer(file);
    writer.add(kHeading);
    std::uint64_t written = kHeading.size();
    Dice dice;
    for (std::uint64_t number = 1;; ++number) {
        const std::string next = entry(dice, number);
        if (written + next.size() > size) break;
        writer.add(next);
        written += next.size();
    }
    writer.flush();
}

// The heading and one caption line that fills the rest of the size, its CR LF included.
void writeOneLine(const fs::path& file, std::uint64_t size) {
    Writer writer(file);
    writer.add(kHeading);
    std::string block(kMiB, ' ');
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>('a' + i % 26);
    std::uint64_t left = size - kHeading.size() - 2;
    while (left > 0) {
        const std::size_t part = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
        writer.add(std::string_view(block).substr(0, part));
        left -= part;
    }
    writer.add("\r\n");
    writer.flush();
}

void writeList(Case& list) {
    if (list.bytes != 0) return;
    if (list.shape == Shape::ShortEntries)
        writeShortEntries(list.file, list.mebibytes * kMiB);
    else
        writeOneLine(list.file, list.mebibytes * kMiB);
    list.bytes = fs::file_size(list.file);
}

// The folder of the list files, removed with everything in it when the program ends.
class DataFolder {
public:
    DataFolder() : path_(fs::temp_directory_path() / ("reader-bench-" + std::to_string(::getpid()))) {
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~DataFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    DataFolder(const DataFolder&) = delete;
    DataFolder& operator=(const DataFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// ---------------------------------------------------------------------------------------------------------------
// What is measured

// One reading of the list as start-up does it: the entries vector empty and without capacity beforehand.
void readList(doubles::RecordingRuntime& runtime) {
    launcher::rt = &runtime;
    launcher::installDir = launcher::kInstallDir;
    launcher::readHotlist();
    runtime.log.clear();  // two entries per reading; kept from growing over thousands of iterations
}

void forgetEntries() {
    launcher::hotlistEntries.clear();
    launcher::hotlistEntries.shrink_to_fit();
}

void benchReader(benchmark::State& state, Case& list) {
    writeList(list);
    doubles::RecordingRuntime runtime;
    runtime.mapFile(kListPath, list.file);
    for (auto _ : state) {
        state.PauseTiming();
        forgetEntries();
        state.ResumeTiming();
        try {
            readList(runtime);
        } catch (const doubles::ProgramEnded&) {
            state.SkipWithError("readHotlist ended the program: the list could not be opened");
            break;
        }
        benchmark::DoNotOptimize(launcher::hotlistEntries.data());
        benchmark::ClobberMemory();
    }
    forgetEntries();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * list.bytes));
}

// The floor for any line reader: the file read in chunks and its line feeds counted.
std::uint64_t countLines(const fs::path& file) {
    std::FILE* in = std::fopen(file.c_str(), "rb");
    if (in == nullptr) return 0;
    std::vector<char> buffer(kChunk);
    std::uint64_t lines = 0;
    bool openLine = false;
    for (;;) {
        const std::size_t filled = std::fread(buffer.data(), 1, buffer.size(), in);
        if (filled == 0) break;
        const char* at = buffer.data();
        const char* const end = at + filled;
        while (const void* lineFeed = std::memchr(at, '\n', static_cast<std::size_t>(end - at))) {
            ++lines;
            at = static_cast<const char*>(lineFeed) + 1;
        }
        openLine = at != end;
    }
    std::fclose(in);
    return lines + (openLine ? 1 : 0);
}

void benchBaseline(benchmark::State& state, Case& list) {
    writeList(list);
    for (auto _ : state) {
        const std::uint64_t lines = countLines(list.file);
        if (lines == 0) {
            state.SkipWithError("the list could not be read");
            break;
        }
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * list.bytes));
}

// ---------------------------------------------------------------------------------------------------------------
// Peak memory, in a fresh process per case

// A "Name:   1234 kB" field of /proc/self/status, in bytes; 0 when missing.
std::uint64_t statusField(const char* name) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(name);
    while (std::getline(status, line))
        if (line.compare(0, length, name) == 0) return std::strtoull(line.c_str() + length, nullptr, 10) * 1024;
    return 0;
}

// The child's side: one reading, then the resident set before it and its high-water mark after it.
int reportPeak(const char* file) {
    doubles::RecordingRuntime runtime;
    runtime.mapFile(kListPath, file);
    const std::uint64_t before = statusField("VmRSS:");
    try {
        readList(runtime);
    } catch (const doubles::ProgramEnded&) {
        return 1;
    }
    const std::uint64_t peak = statusField("VmHWM:");
    std::printf("%llu %llu\n", static_cast<unsigned long long>(before), static_cast<unsigned long long>(peak));
    return 0;
}

struct Peak {
    std::uint64_t before = 0;  // resident set just before the reading
    std::uint64_t high = 0;    // its high-water mark after the reading
    std::uint64_t growth() const { return high > before ? high - before : 0; }
};

std::optional<Peak> measurePeak(const fs::path& file) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return std::nullopt;
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) return std::nullopt;
    if (child == 0) {
        ::dup2(pipeEnds[1], STDOUT_FILENO);
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        ::execl("/proc/self/exe", "reader_bench", "--report-peak", file.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    std::string answer;
    char buffer[256];
    for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        answer.append(buffer, static_cast<std::size_t>(got));
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    unsigned long long before = 0, high = 0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        std::sscanf(answer.c_str(), "%llu %llu", &before, &high) != 2)
        return std::nullopt;
    return Peak{before, high};
}

// ---------------------------------------------------------------------------------------------------------------
// The summary

// The console report, with the time per iteration of each benchmark kept by name (the median when repeated).
class KeepingReporter final : public benchmark::ConsoleReporter {
public:
    KeepingReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (!single && !median) continue;
            seconds[run.run_name.function_name] =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
    }
    std::map<std::string, double> seconds;
};

std::string readerName(const Case& list) {
    return std::string("readHotlist/") + shapeName(list.shape) + "/" + sizeName(list.mebibytes);
}
std::string baselineName(const Case& list) {
    return std::string("split_lines/") + shapeName(list.shape) + "/" + sizeName(list.mebibytes);
}

const char* verdict(bool met) { return met ? "met" : "MISSED"; }

void printSummary(const std::vector<Case>& cases, const std::map<std::string, double>& seconds,
                  const std::map<const Case*, std::optional<Peak>>& peaks, bool quick) {
    std::printf("\nSummary%s (median real time; peak = growth of the resident set during one reading)\n",
                quick ? " of a quick run: rough figures" : "");
    std::printf("%-14s %8s %12s %12s %7s %14s %14s %10s %12s %12s\n", "shape", "size", "reader MiB/s",
                "split MiB/s", "ratio", "reader ns/MiB", "split ns/MiB", "peak/file", "ratio goal", "memory goal");
    std::map<Shape, std::vector<std::pair<std::uint64_t, double>>> readerNsPerMiB, baselineNsPerMiB;
    for (const Case& list : cases) {
        const auto reader = seconds.find(readerName(list));
        const auto baseline = seconds.find(baselineName(list));
        if (reader == seconds.end() || baseline == seconds.end()) continue;  // filtered out, or failed
        const double mib = static_cast<double>(list.bytes) / static_cast<double>(kMiB);
        const double readerSpeed = mib / reader->second, baselineSpeed = mib / baseline->second;
        const double ratio = readerSpeed / baselineSpeed;
        readerNsPerMiB[list.shape].emplace_back(list.mebibytes, reader->second * 1e9 / mib);
        baselineNsPerMiB[list.shape].emplace_back(list.mebibytes, baseline->second * 1e9 / mib);

        char memory[32] = "n/a", memoryGoal[16] = "n/a";
        const auto peak = peaks.find(&list);
        if (peak != peaks.end() && peak->second) {
            const double perFile = static_cast<double>(peak->second->growth()) / static_cast<double>(list.bytes);
            std::snprintf(memory, sizeof memory, "%.2fx", perFile);
            std::snprintf(memoryGoal, sizeof memoryGoal, "%s", verdict(perFile <= kMaxPeakPerFileSize));
        }
        std::printf("%-14s %8s %12.1f %12.1f %7.3f %14.0f %14.0f %10s %12s %12s\n", shapeName(list.shape),
                    sizeName(list.mebibytes).c_str(), readerSpeed, baselineSpeed, ratio, reader->second * 1e9 / mib,
                    baseline->second * 1e9 / mib, memory, verdict(ratio >= kMinThroughputRatio), memoryGoal);
    }

    std::printf("\nTime per MiB from the smallest size to each larger one (goal: readHotlist at most %.0f%% more)\n",
                (kMaxTimePerMiBGrowth - 1) * 100);
    for (const auto& [shape, figures] : readerNsPerMiB) {
        if (figures.size() < 2) {
            std::printf("  %-14s n/a (one size only)\n", shapeName(shape));
            continue;
        }
        const auto& baseline = baselineNsPerMiB[shape];
        double worst = 0;
        for (std::size_t i = 1; i < figures.size(); ++i) {
            const double growth = figures[i].second / figures[0].second;
            worst = std::max(worst, growth);
            std::printf("  %-14s %s -> %s: readHotlist %.3fx, split_lines %.3fx\n", shapeName(shape),
                        sizeName(figures[0].first).c_str(), sizeName(figures[i].first).c_str(), growth,
                        baseline[i].second / baseline[0].second);
        }
        std::printf("  %-14s goal %s (worst %.3fx)\n", shapeName(shape), verdict(worst <= kMaxTimePerMiBGrowth),
                    worst);
    }
    std::printf("\nGoals: readHotlist at least %.1fx the baseline's throughput; peak at most %.0fx the file size.\n",
                kMinThroughputRatio, kMaxPeakPerFileSize);
}

bool quickFromEnvironment() {
    const char* value = std::getenv("BENCH_QUICK");
    return value != nullptr && *value != '\0' && std::string_view(value) != "0";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string_view(argv[1]) == "--report-peak") return reportPeak(argv[2]);

    bool quick = quickFromEnvironment();
    std::vector<char*> arguments;
    for (int i = 0; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--quick")
            quick = true;
        else
            arguments.push_back(argv[i]);
    }
    int argumentCount = static_cast<int>(arguments.size());
    benchmark::Initialize(&argumentCount, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(argumentCount, arguments.data())) return 1;

    // Each file is written before the first benchmark that reads it, so that a filter writes only what it needs.
    const DataFolder folder;
    std::vector<Case> cases;
    const std::vector<std::uint64_t> sizes =
        quick ? std::vector<std::uint64_t>{1} : std::vector<std::uint64_t>{1, 16, 256};
    for (const Shape shape : {Shape::ShortEntries, Shape::OneLine})
        for (const std::uint64_t mebibytes : sizes)
            cases.push_back({shape, mebibytes,
                             folder.path() / (std::string(shapeName(shape)) + "-" + sizeName(mebibytes) + ".txt")});

    for (Case& list : cases) {
        auto* reader = benchmark::RegisterBenchmark(readerName(list).c_str(), benchReader, std::ref(list));
        auto* baseline = benchmark::RegisterBenchmark(baselineName(list).c_str(), benchBaseline, std::ref(list));
        for (auto* registered : {reader, baseline}) {
            registered->Unit(benchmark::kMillisecond)->UseRealTime();
            if (quick)
                registered->Iterations(3);
            else
                registered->Repetitions(3)->ReportAggregatesOnly(true);
        }
    }

    KeepingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::map<const Case*, std::optional<Peak>> peaks;
    for (const Case& list : cases)
        if (reporter.seconds.count(readerName(list)) != 0) peaks[&list] = measurePeak(list.file);
    printSummary(cases, reporter.seconds, peaks, quick);
    return 0;
}
