// The run-time layer as the launcher sees it: system libraries linked by name, text files, standard error,
// the message box, ending the process, and memory blocks handed to Windows calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace runtime {

using LibraryHandle = std::uintptr_t;  // 0: the library could not be loaded
using RoutineNumber = int;             // -1: the function could not be linked
using FileNumber = int;                // -1: the file could not be opened
using Address = std::uintptr_t;        // 0: no memory

constexpr RoutineNumber kNoRoutine = -1;
constexpr FileNumber kNoFile = -1;
constexpr FileNumber kStandardError = 2;

// Argument and result types of a linked function; both are passed as 32-bit values on Windows.
enum class CType { Int32, Pointer };

// What a file looks like from outside: its last-write time (the unit depends on the platform) and its size. Both
// are compared, since a save that empties the file and then writes it can fall within one tick of the clock.
struct FileStamp {
    std::int64_t writeTime = 0;
    std::uint64_t size = 0;
    bool operator==(const FileStamp&) const = default;
};

class Runtime {
public:
    Runtime() = default;
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;
    virtual ~Runtime();

    // Loads a system library by name from the Windows system folder only.
    virtual LibraryHandle open_dll(const std::string& name) = 0;
    virtual RoutineNumber link_c_function(LibraryHandle library, const std::string& name,
                                          const std::vector<CType>& arguments, CType result) = 0;
    // Calls a linked function; each argument is passed as a 32-bit value of its declared type.
    virtual std::int32_t c_func(RoutineNumber routine, const std::vector<std::uintptr_t>& arguments) = 0;

    // Text files: mode "r" only. Carriage returns are dropped, a line runs up to and including its line feed,
    // byte 26 ends the file. read_line gives nothing at the end of the file.
    virtual FileNumber open(const std::string& path, const std::string& mode) = 0;
    virtual std::optional<std::string> read_line(FileNumber file) = 0;
    virtual void close_file(FileNumber file) = 0;
    // Nothing when the file cannot be looked at.
    virtual std::optional<FileStamp> file_stamp(const std::string& path) = 0;

    virtual void write_text(FileNumber file, const std::string& text) = 0;
    // MessageBoxA owned by the thread's active window; gives the button pressed.
    virtual int show_message_box(const std::string& message, const std::string& title, int style) = 0;
    // Ends the process with a status after flushing and closing files.
    [[noreturn]] void end_program(int status) { finish(status, false); }
    // Ends the process at once, with no prompt.
    [[noreturn]] void stop_program(int status) { finish(status, true); }

    // Memory blocks for Windows calls. Each gives 0 when no memory is left.
    virtual Address allocate_block(std::size_t size);
    // A zero-terminated copy of the text, one byte per character.
    virtual Address new_c_string(const std::string& text);
    virtual void poke(Address address, std::uint8_t value);
    virtual void free(Address block);
    // Blocks handed out and not yet given back.
    std::size_t blocksInUse() const { return blocks_.size(); }
    // The size of a block handed out and not yet given back; nothing for any other address.
    std::optional<std::size_t> blockSize(Address address) const {
        const auto found = blocks_.find(address);
        if (found == blocks_.end()) return std::nullopt;
        return found->second;
    }

protected:
    // Ends the process; never returns (a test double throws instead).
    virtual void endProcess(int status, bool atOnce) = 0;

private:
    [[noreturn]] void finish(int status, bool atOnce);
    Address obtain(std::size_t size);
    std::map<Address, std::size_t> blocks_;
};

}  // namespace runtime
