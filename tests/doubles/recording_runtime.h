// A run-time layer double: system libraries and their two functions played in memory, Windows paths mapped to
// host files, standard error and message boxes captured, the end of the process thrown as an exception, and
// every call written to a flat log.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "runtime/line_reader.h"
#include "runtime/runtime.h"

namespace doubles {

// What end_program and stop_program throw in place of ending the test process.
struct ProgramEnded {
    int status;
    bool atOnce;
};

// One ShellExecuteA call as the shell received it.
struct ShellRequest {
    std::uintptr_t owner = 0;
    std::string verb, file, parameters, directory;
    int show = 0;
    bool anyNull = false;          // a text pointer was 0
    bool allLiveBlocks = true;     // every text pointer was a block the layer had handed out and not taken back
};

struct MessageBox {
    std::string message, title;
    int style = 0;
};

class RecordingRuntime final : public runtime::Runtime {
public:
    RecordingRuntime();

    runtime::LibraryHandle open_dll(const std::string& name) override;
    runtime::RoutineNumber link_c_function(runtime::LibraryHandle library, const std::string& name,
                                           const std::vector<runtime::CType>& arguments,
                                           runtime::CType result) override;
    std::int32_t c_func(runtime::RoutineNumber routine, const std::vector<std::uintptr_t>& arguments) override;
    runtime::FileNumber open(const std::string& path, const std::string& mode) override;
    std::optional<std::string> read_line(runtime::FileNumber file) override;
    void close_file(runtime::FileNumber file) override;
    std::optional<runtime::FileStamp> file_stamp(const std::string& path) override;
    void write_text(runtime::FileNumber file, const std::string& text) override;
    int show_message_box(const std::string& message, const std::string& title, int style) override;
    runtime::Address allocate_block(std::size_t size) override;
    runtime::Address new_c_string(const std::string& text) override;
    void free(runtime::Address block) override;

    // The Windows path that a host file stands for.
    void mapFile(const std::string& windowsPath, const std::filesystem::path& hostPath);

    // Settings of the pretend Windows.
    std::set<std::string> missingLibraries;  // names that open_dll cannot load
    std::set<std::string> missingFunctions;  // names that link_c_function cannot find
    std::string windowsDirectory = "C:\\windows";
    bool windowsDirectoryFails = false;      // GetWindowsDirectoryA gives 0 and writes nothing
    int failAllocation = 0;                  // the n-th allocation from now on gives 0 (0: none fails)

    // What was asked of it.
    std::vector<std::string> log;
    // Where both doubles write too, so that a test sees the order of toolkit and run-time calls together.
    std::vector<std::string>* journal = nullptr;
    std::string standardError;
    std::vector<MessageBox> boxes;
    std::vector<ShellRequest> shellRequests;
    std::vector<std::size_t> directoryBufferSizes;  // the size given to each GetWindowsDirectoryA call
    int openFiles() const;

protected:
    void endProcess(int status, bool atOnce) override;

private:
    void note(const std::string& entry) {
        log.push_back(entry);
        if (journal != nullptr) journal->push_back(entry);
    }
    bool allocationFails();
    std::string text(std::uintptr_t address, bool& isNull, bool& live) const;

    std::map<std::string, runtime::LibraryHandle> libraries_;
    std::vector<std::string> routines_;  // index = routine number: the function's name
    std::map<std::string, std::filesystem::path> files_;
    std::map<runtime::FileNumber, std::unique_ptr<runtime::LineReader>> open_;
    runtime::FileNumber nextFile_ = 3;
};

}  // namespace doubles
