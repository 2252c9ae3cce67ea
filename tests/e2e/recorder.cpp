// A launch target that appends its command line and current directory to a log, then exits; with E2E_RECORD_WINDOW
// set it first shows a window captioned with that value and stays until the window is closed, as an editor would.

#include <windows.h>

#include <string>

#include "json.h"

namespace {

// Where the log goes when E2E_RECORD_LOG is not set.
const char kDefaultLog[] = "C:\\e2e-record.log";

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

LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// Shows a plain window with this caption, brings it to the front and runs until it is closed.
void stayWithWindow(HINSTANCE instance, const char* caption)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = windowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = "E2ERecorderWindow";
    RegisterClassA(&wc);
    HWND hwnd = CreateWindowExA(0, wc.lpszClassName, caption, WS_OVERLAPPEDWINDOW, 600, 300, 400, 300, nullptr,
                                nullptr, instance, nullptr);
    if (!hwnd)
        return;
    ShowWindow(hwnd, SW_SHOWNORMAL);
    SetForegroundWindow(hwnd);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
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
    line += jsonString(GetCommandLineA());
    line += ", \"cwd\": ";
    line += jsonString(cwd);
    line += ", \"exe\": ";
    line += jsonString(exe);
    line += ", \"pid\": " + std::to_string(GetCurrentProcessId()) + "}\r\n";

    if (!appendLine(logPath, line))
        return 2;
    char caption[256];
    n = GetEnvironmentVariableA("E2E_RECORD_WINDOW", caption, sizeof caption);
    if (n > 0 && n < sizeof caption)
        stayWithWindow(instance, caption);
    return 0;
}
