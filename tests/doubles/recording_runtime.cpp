// The recording run-time layer double.
#include "doubles/recording_runtime.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace doubles {

using runtime::Address;

namespace {

// The functions each pretend library exports.
const std::map<std::string, std::string> kExports = {
    {"GetWindowsDirectoryA", "kernel32"},
    {"ShellExecuteA", "shell32.dll"},
};

// Feeds a host file to the same LineReader that the Windows layer uses, so tests run the real line
// rules. It takes over an open, non-null FILE and closes it when destroyed; a copy would close it
// twice, hence none is allowed.
class HostFile final : public runtime::ByteSource {
public:
    explicit HostFile(std::FILE* file) : file_(file) {}
    ~HostFile() override { std::fclose(file_); }
    HostFile(const HostFile&) = delete;
    HostFile& operator=(const HostFile&) = delete;
    std::size_t read(char* buffer, std::size_t size) override { return std::fread(buffer, 1, size, file_); }

private:
    std::FILE* file_;
};

}  // namespace

RecordingRuntime::RecordingRuntime() = default;

runtime::LibraryHandle RecordingRuntime::open_dll(const std::string& name) {
    note("open_dll " + name);
    if (missingLibraries.count(name) != 0) return 0;
    auto& handle = libraries_[name];
    // The entry was added by the lookup above, so the size is already at least 1: the first
    // library gets 0x70010000, the second 0x70020000. Asking again for the same name gives the
    // same handle.
    if (handle == 0) handle = 0x70000000u + libraries_.size() * 0x10000u;
    return handle;
}

// Links a name only if kExports knows it and the handle belongs to the library listed there.
// Library names are matched letter for letter, so kernel32 opened as "kernel32.dll" does not match
// the entry "kernel32". The argument count is logged here but checked only in c_func.
runtime::RoutineNumber RecordingRuntime::link_c_function(runtime::LibraryHandle library, const std::string& name,
                                                         const std::vector<runtime::CType>& arguments,
                                                         runtime::CType) {
    note("link_c_function " + name + " " + std::to_string(arguments.size()));
    if (library == 0 || missingFunctions.count(name) != 0) return runtime::kNoRoutine;
    const auto exported = kExports.find(name);
    if (exported == kExports.end()) return runtime::kNoRoutine;
    const auto owner = libraries_.find(exported->second);
    if (owner == libraries_.end() || owner->second != library) return runtime::kNoRoutine;
    routines_.push_back(name);
    return static_cast<runtime::RoutineNumber>(routines_.size() - 1);
}

// Reads one text argument and records what kind of pointer it was. The flags are only ever
// worsened, never set back, so the four calls for one request add up to a verdict on all its
// texts.
std::string RecordingRuntime::text(std::uintptr_t address, bool& isNull, bool& live) const {
    if (address == 0) {
        isNull = true;
        live = false;
        return {};
    }
    // Only the address where a block begins is found; a pointer into the middle of one counts as
    // not live.
    if (!blockSize(address)) live = false;
    return reinterpret_cast<const char*>(address);
}

// Plays the linked function. Where the Windows layer answers a bad routine number or argument
// count with 0, this one throws, so that a test fails at the faulty call.
std::int32_t RecordingRuntime::c_func(runtime::RoutineNumber routine, const std::vector<std::uintptr_t>& arguments) {
    if (routine < 0 || static_cast<std::size_t>(routine) >= routines_.size())
        throw std::logic_error("c_func with routine number " + std::to_string(routine));
    const std::string& name = routines_[static_cast<std::size_t>(routine)];
    note("c_func " + name);

    if (name == "GetWindowsDirectoryA") {
        if (arguments.size() != 2) throw std::logic_error("GetWindowsDirectoryA takes 2 arguments");
        const Address buffer = arguments[0];
        const std::size_t size = arguments[1];
        directoryBufferSizes.push_back(size);
        const std::optional<std::size_t> block = blockSize(buffer);
        if (!block || *block < size)
            throw std::logic_error("GetWindowsDirectoryA given memory that is not a live block of that size");
        // The memory is checked before this, so a test of the failing call still checks the buffer
        // it was given.
        if (windowsDirectoryFails) return 0;
        const std::size_t length = windowsDirectory.size();
        // As Windows does: the text and its zero when it fits, else only the size it needs.
        if (length + 1 > size) return static_cast<std::int32_t>(length + 1);
        std::memcpy(reinterpret_cast<char*>(buffer), windowsDirectory.c_str(), length + 1);
        return static_cast<std::int32_t>(length);
    }

    // Only names from kExports can be linked, so what is left here is ShellExecuteA.
    if (arguments.size() != 6) throw std::logic_error("ShellExecuteA takes 6 arguments");
    ShellRequest request;
    request.owner = arguments[0];
    request.verb = text(arguments[1], request.anyNull, request.allLiveBlocks);
    request.file = text(arguments[2], request.anyNull, request.allLiveBlocks);
    request.parameters = text(arguments[3], request.anyNull, request.allLiveBlocks);
    request.directory = text(arguments[4], request.anyNull, request.allLiveBlocks);
    request.show = static_cast<int>(arguments[5]);
    shellRequests.push_back(request);
    return 42;  // what the shell answers is never looked at
}

// The path must later be given in exactly this spelling; mapping it again replaces the host file.
// Both open and file_stamp look here.
void RecordingRuntime::mapFile(const std::string& windowsPath, const std::filesystem::path& hostPath) {
    files_[windowsPath] = hostPath;
}

runtime::FileNumber RecordingRuntime::open(const std::string& path, const std::string& mode) {
    note("open " + path + " " + mode);
    const auto mapped = files_.find(path);
    if (mode != "r" || mapped == files_.end()) return runtime::kNoFile;
    // Binary mode, so that carriage returns and byte 26 reach the line reader untouched on any
    // host.
    std::FILE* file = std::fopen(mapped->second.c_str(), "rb");
    if (file == nullptr) return runtime::kNoFile;
    // Numbers are not used again, so one kept after close_file is caught instead of reaching
    // another file.
    const runtime::FileNumber number = nextFile_++;
    open_[number] = std::make_unique<runtime::LineReader>(std::make_unique<HostFile>(file));
    return number;
}

std::optional<std::string> RecordingRuntime::read_line(runtime::FileNumber file) {
    const auto found = open_.find(file);
    if (found == open_.end()) throw std::logic_error("read_line on a file that is not open");
    return found->second->next();
}

void RecordingRuntime::close_file(runtime::FileNumber file) {
    note("close_file");
    // Erasing the entry destroys the reader and closes the host file. The call is logged even when
    // it then throws.
    if (open_.erase(file) == 0) throw std::logic_error("close_file on a file that is not open");
}

int RecordingRuntime::openFiles() const { return static_cast<int>(open_.size()); }

std::optional<runtime::FileStamp> RecordingRuntime::file_stamp(const std::string& path) {
    const auto mapped = files_.find(path);
    if (mapped == files_.end()) return std::nullopt;
    std::error_code error;
    // The overloads with an error code do not throw, so a mapped file that is gone gives nothing,
    // as on Windows. The time is in ticks of the host's file clock and serves only for comparison.
    const auto time = std::filesystem::last_write_time(mapped->second, error);
    if (error) return std::nullopt;
    const auto size = std::filesystem::file_size(mapped->second, error);
    if (error) return std::nullopt;
    return runtime::FileStamp{static_cast<std::int64_t>(time.time_since_epoch().count()), size};
}

void RecordingRuntime::write_text(runtime::FileNumber file, const std::string& message) {
    note("write_text " + std::to_string(file));
    // Text for any other number is dropped, though the call is logged.
    if (file == runtime::kStandardError) standardError += message;
}

int RecordingRuntime::show_message_box(const std::string& message, const std::string& title, int style) {
    note("show_message_box");
    boxes.push_back({message, title, style});
    return 1;  // OK
}

void RecordingRuntime::endProcess(int status, bool atOnce) {
    note(std::string(atOnce ? "stop_program " : "end_program ") + std::to_string(status));
    // The throw is needed: if this returned, Runtime::finish would abort the test process.
    throw ProgramEnded{status, atOnce};
}

bool RecordingRuntime::allocationFails() {
    if (failAllocation == 0) return false;
    // Counts down to the one allocation that fails. Set to 2, the first call leaves 1 and
    // succeeds, the second reaches 0 and fails, and later ones succeed again. Blocks and string
    // copies share the count.
    return --failAllocation == 0;
}

Address RecordingRuntime::allocate_block(std::size_t size) {
    note("allocate_block " + std::to_string(size));
    if (allocationFails()) return 0;
    const Address block = Runtime::allocate_block(size);
    // Fill it, so that a reader of bytes nobody wrote sees rubbish rather than a lucky zero.
    if (block != 0) std::memset(reinterpret_cast<void*>(block), 'Z', size);
    return block;
}

Address RecordingRuntime::new_c_string(const std::string& textToCopy) {
    note("new_c_string " + textToCopy);
    if (allocationFails()) return 0;
    // The base version takes its memory without going through allocate_block, so a copy makes one
    // log entry and uses up one step of the countdown.
    return Runtime::new_c_string(textToCopy);
}

void RecordingRuntime::free(Address block) {
    note("free");
    // The base class ignores an unknown block; here a second free, or a free of 0, throws.
    if (!blockSize(block)) throw std::logic_error("free of a block that is not handed out");
    Runtime::free(block);
}

}  // namespace doubles
