// Any bytes as a hotlist file: readHotlist on the run-time double must come back with the file closed and the
// values in the shape every reading leaves them; and the line reader, fed the same bytes in chunks, must split
// them exactly as the text reading rules say.
//
//   cmake --preset fuzz && cmake --build --preset fuzz
//   mkdir -p build/fuzz/corpus && ./build/fuzz/tests/fuzz_reader -max_total_time=60 build/fuzz/corpus tests/fuzz/corpus
// (libFuzzer writes what it finds into the first folder; the seeds in tests/fuzz/corpus stay as they are.)
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "doubles/recording_runtime.h"
#include "launcher/launcher.h"
#include "runtime/line_reader.h"

namespace {

#define REQUIRE(condition, what)                                                        \
    do {                                                                                \
        if (!(condition)) {                                                             \
            std::fprintf(stderr, "fuzz_reader: %s (%s)\n", what, #condition);           \
            std::abort();                                                               \
        }                                                                               \
    } while (false)

const std::string kListPath = launcher::kInstallDir + launcher::kListName;

// One file in memory for every input, rewritten each time; the double opens it through its /proc path.
class ListFile {
public:
    ListFile() : fd_(::memfd_create("hotlist1.txt", 0)) {
        REQUIRE(fd_ >= 0, "no memory file");
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }
    ~ListFile() { ::close(fd_); }
    ListFile(const ListFile&) = delete;
    ListFile& operator=(const ListFile&) = delete;

    void write(const std::uint8_t* data, std::size_t size) {
        REQUIRE(::ftruncate(fd_, 0) == 0, "cannot empty the memory file");
        std::size_t done = 0;
        while (done < size) {
            const ssize_t written = ::pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
            REQUIRE(written > 0, "cannot write the memory file");
            done += static_cast<std::size_t>(written);
        }
    }
    const std::string& path() const { return path_; }

private:
    int fd_;
    std::string path_;
};

// The bytes in chunks of at most chunk bytes.
class Chunks final : public runtime::ByteSource {
public:
    Chunks(const std::uint8_t* data, std::size_t size, std::size_t chunk) : data_(data), size_(size), chunk_(chunk) {}
    std::size_t read(char* buffer, std::size_t size) override {
        const std::size_t count = std::min({size, chunk_, size_ - position_});
        std::copy(data_ + position_, data_ + position_ + count, buffer);
        position_ += count;
        return count;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_, chunk_, position_ = 0;
};

// The text reading rules worked byte by byte: a CR is dropped and the byte after it taken as it stands when it
// is a CR, byte 26 ends everything, a line runs up to and including its LF.
std::vector<std::string> linesOf(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < size; ++i) {
        const char c = static_cast<char>(data[i]);
        if (c == 26) break;
        if (c == '\r') {
            if (i + 1 < size && data[i + 1] == '\r') line += static_cast<char>(data[++i]);
            continue;
        }
        line += c;
        if (c == '\n') {
            lines.push_back(std::move(line));
            line.clear();
        }
    }
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

void checkLineReader(const std::uint8_t* data, std::size_t size) {
    const std::size_t chunk = 1 + size % 7;
    const std::size_t buffer = size % 3 == 0 ? 64 * 1024 : 1 + size % 11;
    runtime::LineReader reader(std::make_unique<Chunks>(data, size, chunk), buffer);
    std::vector<std::string> got;
    while (std::optional<std::string> line = reader.next()) {
        REQUIRE(!line->empty(), "the line reader gave an empty line");
        got.push_back(std::move(*line));
        REQUIRE(got.size() <= size, "the line reader gave more lines than bytes");
    }
    REQUIRE(!reader.next(), "the line reader gave a line after its end");
    REQUIRE(got == linesOf(data, size), "the line reader split the bytes otherwise than the rules");
}

void checkReader(const std::string& hostPath, std::size_t size) {
    doubles::RecordingRuntime runtime;
    runtime.mapFile(kListPath, hostPath);
    launcher::rt = &runtime;
    launcher::installDir = launcher::kInstallDir;
    launcher::hotlistEntries.clear();

    try {
        launcher::readHotlist();
    } catch (const doubles::ProgramEnded&) {
        REQUIRE(false, "the reading ended the program");
    }

    const std::vector<std::string>& places = launcher::hotlistEntries;
    REQUIRE(runtime.openFiles() == 0, "the list was left open");
    REQUIRE(runtime.boxes.empty(), "the reading showed a box");
    REQUIRE(launcher::listPath == kListPath, "listPath is not the list's path");
    REQUIRE(places.size() >= 66, "fewer than 22 entries");
    REQUIRE(places.size() % 3 == 0, "an entry without all three places");
    REQUIRE(launcher::winHeight >= 65, "the window is lower than its label and frame");
    REQUIRE((launcher::winHeight - 65) % 30 == 0, "the height is not a whole number of rows");

    const std::size_t count = static_cast<std::size_t>(launcher::winHeight - 65) / 30;
    REQUIRE(places.size() == 3 * std::max<std::size_t>(count, 22), "entries and height disagree");
    std::size_t textBytes = 0;
    for (std::size_t k = 0; k < places.size() / 3; ++k) {
        const std::string& caption = places[3 * k];
        const std::string& target = places[3 * k + 1];
        const std::string& parameters = places[3 * k + 2];
        if (k >= count) {
            REQUIRE(caption == launcher::kFillerCaption && target == launcher::kFillerTarget && parameters.empty(),
                    "an entry behind the file's entries is not a filler");
            continue;
        }
        for (const std::string* text : {&caption, &target}) {
            REQUIRE(!text->empty(), "an empty caption or target");
            const char first = (*text)[0];
            REQUIRE(first != '-' && first != ' ' && first != '^', "a caption or target from a line not significant");
        }
        REQUIRE(parameters.empty() || parameters[0] == '"', "parameters without their double quote");
        for (const std::string* text : {&caption, &target, &parameters}) {
            REQUIRE(text->find('\n') == std::string::npos, "a text holds a line end");
            REQUIRE(text->find('\x1a') == std::string::npos, "a text holds the byte that ends the file");
            textBytes += text->size();
        }
    }
    REQUIRE(textBytes <= size, "the entries hold more characters than the file");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static ListFile file;
    file.write(data, size);
    checkReader(file.path(), size);
    checkLineReader(data, size);
    return 0;
}
