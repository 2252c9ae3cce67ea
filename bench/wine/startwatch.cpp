// Times a GUI program's start-up from the outside, under the same wineserver: from just before CreateProcess to
// its window visible, then to the window painted (its thread back in its message loop, nothing left to paint).
//
// Usage: startwatch.exe --exe PATH --caption TEXT [--close message|terminate] [--timeout SECONDS]
// Prints one JSON object. Exit status: 0 measured, 1 not measured (no window, or the program ended first),
// 2 bad arguments.
//
// The window is polled with FindWindowEx + IsWindowVisible about every millisecond. Once it is visible a WM_NULL
// is sent with SendMessageTimeout: a message sent from another thread is delivered only when the target's
// thread asks for messages, so the reply comes after ShowWindow + UpdateWindow, whose painting is synchronous.
// Any update region still pending on the window or a child after the reply is waited for too (another WM_NULL
// each millisecond). The peak memory is read with GetProcessMemoryInfo before the program is closed.

#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "json.h"

namespace {

struct Options {
    std::string exe;
    std::string caption;
    bool terminate = false;
    double timeoutSeconds = 20;
};

LARGE_INTEGER frequency;
LARGE_INTEGER origin;

double elapsedMs()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return 1000.0 * static_cast<double>(now.QuadPart - origin.QuadPart) / static_cast<double>(frequency.QuadPart);
}

bool parse(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (i + 1 >= argc)
            return false;
        const char* value = argv[++i];
        if (std::strcmp(arg, "--exe") == 0)
            options.exe = value;
        else if (std::strcmp(arg, "--caption") == 0)
            options.caption = value;
        else if (std::strcmp(arg, "--close") == 0) {
            if (std::strcmp(value, "terminate") == 0)
                options.terminate = true;
            else if (std::strcmp(value, "message") != 0)
                return false;
        } else if (std::strcmp(arg, "--timeout") == 0)
            options.timeoutSeconds = std::atof(value);
        else
            return false;
    }
    return !options.exe.empty() && !options.caption.empty();
}

// The visible-or-not top-level window of process pid with this caption, if there is one.
HWND findWindowOf(const std::string& caption, DWORD pid)
{
    HWND hwnd = nullptr;
    while ((hwnd = FindWindowExA(nullptr, hwnd, nullptr, caption.c_str())) != nullptr) {
        DWORD owner = 0;
        GetWindowThreadProcessId(hwnd, &owner);
        if (owner == pid)
            return hwnd;
    }
    return nullptr;
}

BOOL CALLBACK countPending(HWND child, LPARAM param)
{
    if (GetUpdateRect(child, nullptr, FALSE))
        ++*reinterpret_cast<int*>(param);
    return TRUE;
}

// How many of the window and its children still have something to paint.
int pendingPaints(HWND hwnd)
{
    int pending = GetUpdateRect(hwnd, nullptr, FALSE) ? 1 : 0;
    EnumChildWindows(hwnd, countPending, reinterpret_cast<LPARAM>(&pending));
    return pending;
}

void printNumber(const char* name, double value, bool comma = true)
{
    std::printf("\"%s\": %.3f%s", name, value, comma ? ", " : "");
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr, "usage: startwatch.exe --exe PATH --caption TEXT [--close message|terminate] "
                             "[--timeout SECONDS]\n");
        return 2;
    }
    QueryPerformanceFrequency(&frequency);
    const double timeoutMs = options.timeoutSeconds * 1000.0;

    std::string commandLine = "\"" + options.exe + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    QueryPerformanceCounter(&origin);
    if (!CreateProcessA(options.exe.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        std::printf("{\"exe\": %s, \"error\": \"CreateProcess failed with %lu\"}\n", jsonString(options.exe).c_str(),
                    GetLastError());
        return 1;
    }
    const double createdMs = elapsedMs();

    double foundMs = -1, visibleMs = -1, repliedMs = -1, paintedMs = -1;
    long polls = 0, nullMessages = 0;
    HWND hwnd = nullptr;
    std::string error;
    while (paintedMs < 0) {
        const double now = elapsedMs();
        if (now > timeoutMs) {
            error = visibleMs < 0 ? "no visible window in time" : "window never finished painting";
            break;
        }
        if (WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0) {
            error = "the program ended before its window was painted";
            break;
        }
        if (visibleMs < 0) {
            ++polls;
            if (hwnd == nullptr && (hwnd = findWindowOf(options.caption, process.dwProcessId)) != nullptr)
                foundMs = elapsedMs();
            if (hwnd != nullptr && IsWindowVisible(hwnd))
                visibleMs = elapsedMs();
            else {
                Sleep(1);
                continue;
            }
        }
        DWORD_PTR result = 0;
        ++nullMessages;
        if (!SendMessageTimeoutA(hwnd, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &result)) {
            error = "WM_NULL was not answered";
            break;
        }
        const double replied = elapsedMs();
        if (repliedMs < 0)
            repliedMs = replied;
        if (pendingPaints(hwnd) == 0)
            paintedMs = replied;
        else
            Sleep(1);
    }

    PROCESS_MEMORY_COUNTERS_EX memory{};
    memory.cb = sizeof memory;
    const bool haveMemory = GetProcessMemoryInfo(process.hProcess, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory),
                                                 sizeof memory) != 0;

    // Close: WM_CLOSE and wait for the program to end by itself, or terminate it.
    std::string ended = "terminated";
    if (!options.terminate && hwnd != nullptr && error.empty()) {
        PostMessageA(hwnd, WM_CLOSE, 0, 0);
        if (WaitForSingleObject(process.hProcess, 10000) == WAIT_OBJECT_0)
            ended = "closed";
    }
    if (WaitForSingleObject(process.hProcess, 0) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 0);
        WaitForSingleObject(process.hProcess, 10000);
    } else if (ended != "closed")
        ended = "ended";
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);

    std::printf("{\"exe\": %s, ", jsonString(options.exe).c_str());
    printNumber("created_ms", createdMs);
    printNumber("found_ms", foundMs);
    printNumber("visible_ms", visibleMs);
    printNumber("replied_ms", repliedMs);
    printNumber("painted_ms", paintedMs);
    std::printf("\"polls\": %ld, \"null_messages\": %ld, ", polls, nullMessages);
    std::printf("\"memory_info\": %s, ", haveMemory ? "true" : "false");
    if (haveMemory)
        std::printf("\"peak_working_set\": %lu, \"working_set\": %lu, \"peak_pagefile\": %lu, \"pagefile\": %lu, "
                    "\"private\": %lu, ",
                    static_cast<unsigned long>(memory.PeakWorkingSetSize),
                    static_cast<unsigned long>(memory.WorkingSetSize),
                    static_cast<unsigned long>(memory.PeakPagefileUsage),
                    static_cast<unsigned long>(memory.PagefileUsage),
                    static_cast<unsigned long>(memory.PrivateUsage));
    std::printf("\"ended\": \"%s\", \"exit_code\": %lu", ended.c_str(), exitCode);
    if (!error.empty())
        std::printf(", \"error\": %s", jsonString(error).c_str());
    std::printf("}\n");
    return error.empty() ? 0 : 1;
}
