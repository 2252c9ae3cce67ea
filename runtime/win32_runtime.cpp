// The run-time layer over the Win32 API: system libraries from the system folder, linked functions in one
// table, text files read through the shared line reader, standard error, the message box, ending the process.
#include "runtime/win32_runtime.h"

#include <windows.h>

#include <vector>

#include "runtime/line_reader.h"
#include "runtime/win32_handle.h"

namespace runtime {
namespace {

// Carries out the run-time calls with Win32 functions and hands out small numbers or handles that
// later calls take back. A library handle from open_dll goes into link_c_function, whose routine
// number goes into c_func; a file number from open goes into read_line and close_file. An open
// file is a chain of owners: the table slot holds a line reader, which holds a byte source, which
// holds the Windows handle. Failures come back as 0, -1 or nothing, not as exceptions.
class FileSource final : public ByteSource {
public:
    explicit FileSource(win32::File file) : file_(std::move(file)) {}
    std::size_t read(char* buffer, std::size_t size) override {
        DWORD got = 0;
        // ReadFile counts in a DWORD, so a larger request is cut down before the cast; the caller
        // simply gets fewer bytes than it asked for.
        const DWORD wanted = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
        // A failed read gives 0, which the reader cannot tell from the end of the file.
        if (!ReadFile(file_.get(), buffer, wanted, &got, nullptr)) return 0;
        return got;
    }

private:
    win32::File file_;
};

class Win32Runtime final : public Runtime {
public:
    LibraryHandle open_dll(const std::string& name) override;
    RoutineNumber link_c_function(LibraryHandle library, const std::string& name,
                                  const std::vector<CType>& arguments, CType result) override;
    std::int32_t c_func(RoutineNumber routine, const std::vector<std::uintptr_t>& arguments) override;
    FileNumber open(const std::string& path, const std::string& mode) override;
    std::optional<std::string> read_line(FileNumber file) override;
    void close_file(FileNumber file) override;
    std::optional<FileStamp> file_stamp(const std::string& path) override;
    void write_text(FileNumber file, const std::string& text) override;
    int show_message_box(const std::string& message, const std::string& title, int style) override;

protected:
    void endProcess(int status, bool atOnce) override;

private:
    // The argument types are kept because c_func checks the count against them and widens each
    // value by its type.
    struct Routine {
        FARPROC address;
        std::vector<CType> arguments;
    };

    HANDLE standardStream(FileNumber file);

    std::vector<win32::Module> libraries_;          // held until the process ends
    std::vector<Routine> routines_;                 // index = routine number
    std::vector<std::unique_ptr<LineReader>> files_;  // index = file number - 3
    win32::File console_;                           // the console opened for output, if any
};

LibraryHandle Win32Runtime::open_dll(const std::string& name) {
    // Only the system folder is searched, so a library of the same name planted beside the program or in the
    // current folder is never loaded.
    char folder[MAX_PATH];
    const UINT length = GetSystemDirectoryA(folder, MAX_PATH);
    // On success the length leaves out the closing zero; when the buffer is too small it is the
    // size needed, so a value of MAX_PATH or more means the folder text is unusable.
    if (length == 0 || length >= MAX_PATH) return 0;
    std::string path = std::string(folder, length) + "\\" + name;
    // A name without a dot gets the extension: "shell32" becomes "shell32.dll", while
    // "shell32.dll" stays as it is.
    if (name.find('.') == std::string::npos) path += ".dll";
    HMODULE module = LoadLibraryA(path.c_str());
    if (module == nullptr) return 0;
    // The owner kept here holds the library loaded, so the raw handle returned below, and the
    // function addresses found through it, stay valid as long as this object lives.
    libraries_.emplace_back(module);
    return reinterpret_cast<LibraryHandle>(module);
}

RoutineNumber Win32Runtime::link_c_function(LibraryHandle library, const std::string& name,
                                            const std::vector<CType>& arguments, CType) {
    // Six is the most that c_func has room and a call form for. The result type goes unused, as
    // c_func gives back 32 bits whatever was declared.
    if (library == 0 || arguments.size() > 6) return kNoRoutine;
    const FARPROC address = GetProcAddress(reinterpret_cast<HMODULE>(library), name.c_str());
    if (address == nullptr) return kNoRoutine;
    routines_.push_back({address, arguments});
    // Entries are not removed, so a number stays valid once given; the first function linked is
    // number 0.
    return static_cast<RoutineNumber>(routines_.size() - 1);
}

std::int32_t Win32Runtime::c_func(RoutineNumber routine, const std::vector<std::uintptr_t>& arguments) {
    if (routine < 0 || static_cast<std::size_t>(routine) >= routines_.size()) return 0;
    const Routine& linked = routines_[static_cast<std::size_t>(routine)];
    // A wrong number or argument count gives 0 without a call, which looks the same as a function
    // that answered 0.
    if (arguments.size() != linked.arguments.size()) return 0;

    // Every declared type travels as one machine word; a 32-bit integer is sign-extended from its low bits.
    std::uintptr_t a[6] = {};
    // In a 64-bit process an Int32 argument of 0xFFFFFFFF becomes 0xFFFFFFFFFFFFFFFF, still -1,
    // while a Pointer keeps all its bits.
    for (std::size_t i = 0; i < arguments.size(); ++i)
        a[i] = linked.arguments[i] == CType::Int32
                   ? static_cast<std::uintptr_t>(static_cast<std::intptr_t>(static_cast<std::int32_t>(arguments[i])))
                   : arguments[i];

    using W = std::uintptr_t;
    const auto call = reinterpret_cast<void (*)()>(linked.address);
    // The call must go through a type with the right argument count and WINAPI: in a 32-bit
    // process the called function takes its own arguments off the stack, so a mismatch would leave
    // the stack out of step.
    switch (arguments.size()) {
    case 0: return reinterpret_cast<std::int32_t(WINAPI*)()>(call)();
    case 1: return reinterpret_cast<std::int32_t(WINAPI*)(W)>(call)(a[0]);
    case 2: return reinterpret_cast<std::int32_t(WINAPI*)(W, W)>(call)(a[0], a[1]);
    case 3: return reinterpret_cast<std::int32_t(WINAPI*)(W, W, W)>(call)(a[0], a[1], a[2]);
    case 4: return reinterpret_cast<std::int32_t(WINAPI*)(W, W, W, W)>(call)(a[0], a[1], a[2], a[3]);
    case 5: return reinterpret_cast<std::int32_t(WINAPI*)(W, W, W, W, W)>(call)(a[0], a[1], a[2], a[3], a[4]);
    // Six arguments, since link_c_function turns away more.
    default:
        return reinterpret_cast<std::int32_t(WINAPI*)(W, W, W, W, W, W)>(call)(a[0], a[1], a[2], a[3], a[4], a[5]);
    }
}

FileNumber Win32Runtime::open(const std::string& path, const std::string& mode) {
    if (mode != "r") return kNoFile;
    // Shared for writing and deleting, so that an editor can save the list while it is being read.
    win32::File file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) return kNoFile;
    auto reader = std::make_unique<LineReader>(std::make_unique<FileSource>(std::move(file)));
    // The first closed slot is used again before the table grows. With files 3 and 4 open and 3
    // then closed, the next file opened is number 3.
    for (std::size_t i = 0; i < files_.size(); ++i)
        if (!files_[i]) {
            files_[i] = std::move(reader);
            return static_cast<FileNumber>(i + 3);
        }
    files_.push_back(std::move(reader));
    // The size already counts the new entry: the first file makes it 1 and gets number 3, above
    // the numbers 1 and 2 that write_text uses for the standard streams.
    return static_cast<FileNumber>(files_.size() + 2);
}

std::optional<std::string> Win32Runtime::read_line(FileNumber file) {
    if (file < 3 || static_cast<std::size_t>(file - 3) >= files_.size() || !files_[file - 3]) return std::nullopt;
    return files_[static_cast<std::size_t>(file - 3)]->next();
}

void Win32Runtime::close_file(FileNumber file) {
    // Emptying the slot destroys the reader and so closes the Windows handle. The slot itself
    // stays, because removing it would shift the numbers of the files after it. Closing a file
    // twice does nothing.
    if (file >= 3 && static_cast<std::size_t>(file - 3) < files_.size()) files_[file - 3].reset();
}

std::optional<FileStamp> Win32Runtime::file_stamp(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
    // Windows gives the time and the size as two 32-bit halves. The high half is widened before
    // the shift, or its bits would be lost: high 1 and low 5 give 4294967301.
    const auto joined = [](DWORD high, DWORD low) { return static_cast<std::uint64_t>(high) << 32 | low; };
    return FileStamp{static_cast<std::int64_t>(joined(data.ftLastWriteTime.dwHighDateTime,
                                                      data.ftLastWriteTime.dwLowDateTime)),
                     joined(data.nFileSizeHigh, data.nFileSizeLow)};
}

HANDLE Win32Runtime::standardStream(FileNumber file) {
    // A caller that gave the process a standard stream reads the text there; otherwise a console is opened.
    HANDLE stream = GetStdHandle(file == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    if (stream != nullptr && stream != INVALID_HANDLE_VALUE) return stream;
    // One console serves both streams and is kept for later writes. If opening it fails, the owner
    // counts as empty, so the next write tries again.
    if (!console_) {
        AllocConsole();
        console_.reset(CreateFileA("CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, 0, nullptr));
    }
    // The handle is only lent; the caller must not close it.
    return console_.get();
}

void Win32Runtime::write_text(FileNumber file, const std::string& text) {
    // Files from open are read-only, so text for any other number is dropped.
    if (file != 1 && file != kStandardError) return;
    HANDLE stream = standardStream(file);
    if (stream == nullptr || stream == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(stream, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

int Win32Runtime::show_message_box(const std::string& message, const std::string& title, int style) {
    // Without an active window on the calling thread the owner is null and the box stands alone.
    return MessageBoxA(GetActiveWindow(), message.c_str(), title.c_str(), static_cast<UINT>(style));
}

void Win32Runtime::endProcess(int status, bool atOnce) {
    // An orderly end closes the open text files first. ExitProcess does not unwind the stack, so a
    // local owner further up is not destroyed.
    if (!atOnce) files_.clear();  // the libraries go with the process
    ExitProcess(static_cast<UINT>(status));
}

}  // namespace

// The class is private to its source file, so callers get it only through the Runtime interface.
std::unique_ptr<Runtime> makeWin32Runtime() { return std::make_unique<Win32Runtime>(); }

}  // namespace runtime
