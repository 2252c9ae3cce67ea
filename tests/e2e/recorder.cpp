// A launch target that appends its command line and current directory to a log, then exits.

#include <windows.h>

#include <string>

namespace {

// Where the log goes when E2E_RECORD_LOG is not set.
const char kDefaultLog[] = "C:\\e2e-record.log";

// Appends s to out as a JSON string literal; bytes above 0x7F are kept as \u00XX so the line stays ASCII.
void appendJsonString(std::string& out, const char* s)
{
    static const char kHex[] = "0123456789abcdef";
    out += '"';
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p; ++p) {
        unsigned char c = *p;
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
}

// Writes the whole line with one WriteFile on an append handle, so lines from concurrent runs never interleave.
bool appendLine(const char* path, const std::string& line)
{
    HANDLE file = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    BOOL ok = WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == line.size();
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    char logPath[MAX_PATH];
    DWORD n = GetEnvironmentVariableA("E2E_RECORD_LOG", logPath, sizeof logPath);
    if (n == 0 || n >= sizeof logPath)
        lstrcpyA(logPath, kDefaultLog);

    char cwd[MAX_PATH] = "";
    GetCurrentDirectoryA(sizeof cwd, cwd);
    char exe[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, exe, sizeof exe);

    std::string line = "{\"cmdline\": ";
    appendJsonString(line, GetCommandLineA());
    line += ", \"cwd\": ";
    appendJsonString(line, cwd);
    line += ", \"exe\": ";
    appendJsonString(line, exe);
    line += ", \"pid\": " + std::to_string(GetCurrentProcessId()) + "}\r\n";

    return appendLine(logPath, line) ? 0 : 2;
}
