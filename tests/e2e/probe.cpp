// Finds a top-level window by caption and prints, as one JSON object, what the system reports about it and its children.
//
// Usage: probe.exe [--caption TEXT] [--class NAME] [--wait SECONDS] [--no-fonts] [--press-button TEXT]
//        probe.exe ... [--until-child-text INDEX TEXT]... [--until-rect L,T,R,B]
//        probe.exe --list-windows [--wait SECONDS]
// Exit status: 0 window found, 3 no window, 4 window found but not in the state waited for (the --until-... options
// wait up to --wait seconds more for those child texts and that window rect), 2 bad arguments.
// With --list-windows it prints every top-level window instead ({"windows": [...]}, each with its owning process
// and thread), every one seen during the wait when one is given, and exits with 0.

#include "probeproto.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "json.h"
#include <vector>

namespace {

// The launcher's caption: fourteen blanks then "1".
const char kLauncherCaption[] = "              1";

struct Options {
    std::string caption = kLauncherCaption;
    std::string className; // empty: any class
    double waitSeconds = 0;
    bool fonts = true;
    std::string pressButton; // empty: press nothing
    bool listWindows = false;
    std::vector<std::pair<int, std::string>> untilChildTexts; // (child index, text) the report waits for
    bool untilRect = false;
    RECT rect = {}; // the window rect the report waits for, when untilRect
};

struct FontInfo {
    std::string face;
    long height = 0;
    long weight = 0;
    int italic = 0;
    int underline = 0;
    int strikeout = 0;
};

// Fonts reported by the hook, keyed by window handle; a handle mapped to nullopt-like `has == false` has no font.
struct FontEntry {
    bool has = false;
    FontInfo font;
};
std::map<ULONG_PTR, FontEntry> hookFonts;
bool hookReplied = false;

std::string jsonRect(const RECT& r)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, "[%ld, %ld, %ld, %ld]", r.left, r.top, r.right, r.bottom);
    return buf;
}

std::string jsonBool(bool b) { return b ? "true" : "false"; }

std::string windowText(HWND hwnd)
{
    char buf[1024] = "";
    GetWindowTextA(hwnd, buf, sizeof buf);
    return buf;
}

std::string windowClass(HWND hwnd)
{
    char buf[256] = "";
    GetClassNameA(hwnd, buf, sizeof buf);
    return buf;
}

// Parses the hook's reply (see probehook.cpp) into hookFonts.
void parseHookReply(const char* text)
{
    std::string all(text);
    size_t pos = 0;
    while (pos < all.size()) {
        size_t end = all.find('\n', pos);
        if (end == std::string::npos)
            end = all.size();
        std::string line = all.substr(pos, end - pos);
        pos = end + 1;
        std::vector<std::string> fields;
        size_t f = 0;
        while (true) {
            size_t tab = line.find('\t', f);
            fields.push_back(line.substr(f, tab == std::string::npos ? std::string::npos : tab - f));
            if (tab == std::string::npos)
                break;
            f = tab + 1;
        }
        if (fields.empty() || fields[0].empty())
            continue;
        FontEntry entry;
        if (fields.size() >= 7) {
            entry.has = true;
            entry.font.face = fields[1];
            entry.font.height = std::strtol(fields[2].c_str(), nullptr, 10);
            entry.font.weight = std::strtol(fields[3].c_str(), nullptr, 10);
            entry.font.italic = std::atoi(fields[4].c_str());
            entry.font.underline = std::atoi(fields[5].c_str());
            entry.font.strikeout = std::atoi(fields[6].c_str());
        }
        hookFonts[std::strtoul(fields[0].c_str(), nullptr, 10)] = entry;
    }
}

LRESULT CALLBACK replyWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_COPYDATA) {
        const COPYDATASTRUCT* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        if (cds->dwData == kProbeReplyTag && cds->cbData > 0 && cds->lpData) {
            std::string copy(static_cast<const char*>(cds->lpData), cds->cbData);
            parseHookReply(copy.c_str());
            hookReplied = true;
        }
        return TRUE;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// Hooks the target's thread with probehook.dll (found beside this exe) and asks it for the fonts.
// Returns a short word saying how it went, printed as "font_source".
std::string readFontsThroughHook(HWND target, DWORD threadId)
{
    char dllPath[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, dllPath, sizeof dllPath);
    if (n == 0 || n >= sizeof dllPath)
        return "no-module-path";
    char* slash = std::strrchr(dllPath, '\\');
    if (!slash)
        return "no-module-path";
    lstrcpyA(slash + 1, "probehook.dll");

    HMODULE dll = LoadLibraryA(dllPath);
    if (!dll)
        return "no-hook-dll";
    auto install = reinterpret_cast<InstallProbeHookFn>(reinterpret_cast<void*>(GetProcAddress(dll, "installProbeHook")));
    auto remove = reinterpret_cast<RemoveProbeHookFn>(reinterpret_cast<void*>(GetProcAddress(dll, "removeProbeHook")));
    if (!install || !remove) {
        FreeLibrary(dll);
        return "no-hook-export";
    }

    WNDCLASSA wc = {};
    wc.lpfnWndProc = replyWndProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "E2EProbeReply";
    RegisterClassA(&wc);
    HWND receiver = CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, wc.hInstance,
                                    nullptr);
    if (!receiver) {
        FreeLibrary(dll);
        return "no-receiver";
    }

    std::string result = "hook-failed";
    HHOOK hook = install(threadId);
    if (hook) {
        const UINT queryMsg = RegisterWindowMessageA(E2E_PROBE_QUERY_MSG);
        DWORD_PTR ignored = 0;
        SendMessageTimeoutA(target, queryMsg, reinterpret_cast<WPARAM>(receiver), 0, SMTO_ABORTIFHUNG, 5000, &ignored);
        result = hookReplied ? "hook" : "hook-no-reply";
        remove(hook);
    }
    DestroyWindow(receiver);
    FreeLibrary(dll);
    return result;
}

std::string jsonFont(HWND hwnd)
{
    auto it = hookFonts.find(reinterpret_cast<ULONG_PTR>(hwnd));
    if (it == hookFonts.end() || !it->second.has)
        return "null";
    const FontInfo& f = it->second.font;
    return "{\"face\": " + jsonString(f.face) + ", \"height\": " + std::to_string(f.height) +
           ", \"weight\": " + std::to_string(f.weight) + ", \"italic\": " + jsonBool(f.italic) +
           ", \"underline\": " + jsonBool(f.underline) + ", \"strikeout\": " + jsonBool(f.strikeout) + "}";
}

bool parseArgs(int argc, char** argv, Options& opt)
{
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        bool hasValue = i + 1 < argc;
        if (a == "--caption" && hasValue)
            opt.caption = argv[++i];
        else if (a == "--class" && hasValue)
            opt.className = argv[++i];
        else if (a == "--wait" && hasValue)
            opt.waitSeconds = std::atof(argv[++i]);
        else if (a == "--press-button" && hasValue)
            opt.pressButton = argv[++i];
        else if (a == "--no-fonts")
            opt.fonts = false;
        else if (a == "--list-windows")
            opt.listWindows = true;
        else if (a == "--until-child-text" && i + 2 < argc) {
            int index = std::atoi(argv[++i]);
            opt.untilChildTexts.emplace_back(index, argv[++i]);
        } else if (a == "--until-rect" && hasValue) {
            if (std::sscanf(argv[++i], "%ld,%ld,%ld,%ld", &opt.rect.left, &opt.rect.top, &opt.rect.right,
                            &opt.rect.bottom) != 4)
                return false;
            opt.untilRect = true;
        }
        else
            return false;
    }
    return true;
}

HWND findTarget(const Options& opt)
{
    const char* cls = opt.className.empty() ? nullptr : opt.className.c_str();
    DWORD deadline = GetTickCount() + static_cast<DWORD>(opt.waitSeconds * 1000);
    while (true) {
        HWND hwnd = FindWindowA(cls, opt.caption.c_str());
        if (hwnd || static_cast<LONG>(GetTickCount() - deadline) >= 0)
            return hwnd;
        Sleep(50);
    }
}

struct SeenWindow {
    DWORD pid = 0;
    DWORD tid = 0;
    std::string className;
    std::string caption;
    bool visible = false; // seen visible at least once
    RECT rect = {};       // as last seen
};
std::vector<HWND> seenOrder;
std::map<HWND, SeenWindow> seen;

BOOL CALLBACK noteWindow(HWND hwnd, LPARAM)
{
    auto it = seen.find(hwnd);
    if (it == seen.end()) {
        seenOrder.push_back(hwnd);
        it = seen.emplace(hwnd, SeenWindow()).first;
        it->second.tid = GetWindowThreadProcessId(hwnd, &it->second.pid);
        it->second.className = windowClass(hwnd);
    }
    SeenWindow& w = it->second;
    w.caption = windowText(hwnd);
    w.visible = w.visible || IsWindowVisible(hwnd);
    GetWindowRect(hwnd, &w.rect);
    return TRUE;
}

// Prints every top-level window seen while listing them every 20 ms for `seconds` (once when 0), in the order they
// were first seen; "visible" is true for a window that was visible at any of the listings.
int listWindows(double seconds)
{
    DWORD start = GetTickCount();
    DWORD span = static_cast<DWORD>(seconds * 1000);
    while (true) {
        EnumWindows(noteWindow, 0);
        if (GetTickCount() - start >= span)
            break;
        Sleep(20);
    }
    std::string out = "{\"windows\": [";
    for (HWND hwnd : seenOrder) {
        const SeenWindow& w = seen[hwnd];
        out += out.back() == '[' ? "" : ", ";
        out += "{\"hwnd\": " + std::to_string(reinterpret_cast<ULONG_PTR>(hwnd));
        out += ", \"pid\": " + std::to_string(w.pid) + ", \"tid\": " + std::to_string(w.tid);
        out += ", \"class\": " + jsonString(w.className);
        out += ", \"caption\": " + jsonString(w.caption);
        out += ", \"visible\": " + jsonBool(w.visible);
        out += ", \"exists\": " + jsonBool(IsWindow(hwnd));
        out += ", \"rect\": " + jsonRect(w.rect) + "}";
    }
    out += "]}\n";
    std::fputs(out.c_str(), stdout);
    return 0;
}

// Whether the window now has every child text and the rect the options wait for.
bool untilMet(HWND target, const Options& opt)
{
    if (opt.untilRect) {
        RECT r = {};
        GetWindowRect(target, &r);
        if (!EqualRect(&r, &opt.rect))
            return false;
    }
    for (const auto& want : opt.untilChildTexts) {
        HWND child = GetWindow(target, GW_CHILD);
        for (int k = 0; child && k < want.first; ++k)
            child = GetWindow(child, GW_HWNDNEXT);
        if (!child || windowText(child) != want.second)
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    Options opt;
    if (!parseArgs(argc, argv, opt)) {
        std::fprintf(stderr, "usage: probe.exe [--caption TEXT] [--class NAME] [--wait SECONDS] [--no-fonts] "
                             "[--press-button TEXT] [--until-child-text INDEX TEXT]... [--until-rect L,T,R,B] | "
                             "--list-windows [--wait SECONDS]\n");
        return 2;
    }
    if (opt.listWindows)
        return listWindows(opt.waitSeconds);

    RECT work = {};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    HDC screen = GetDC(nullptr);
    int logPixelsY = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    const std::string common = "\"workarea\": " + jsonRect(work) + ", \"screen\": [" +
                               std::to_string(GetSystemMetrics(SM_CXSCREEN)) + ", " +
                               std::to_string(GetSystemMetrics(SM_CYSCREEN)) + "], \"logpixelsy\": " +
                               std::to_string(logPixelsY);

    HWND target = findTarget(opt);
    if (!target) {
        std::printf("{\"found\": false, %s}\n", common.c_str());
        return 3;
    }

    // Waiting for a state: "waiting" on stderr says the polling has begun, so a caller may then change what is
    // watched and take the reported wait as an upper bound of how long the window took to follow.
    std::string until;
    bool met = true;
    if (opt.untilRect || !opt.untilChildTexts.empty()) {
        std::fputs("waiting\n", stderr);
        std::fflush(stderr);
        DWORD start = GetTickCount();
        DWORD span = static_cast<DWORD>(opt.waitSeconds * 1000);
        while (!(met = untilMet(target, opt)) && GetTickCount() - start < span)
            Sleep(10);
        until = ", \"until\": {\"met\": " + jsonBool(met) + ", \"waited_ms\": " +
                std::to_string(GetTickCount() - start) + "}";
    }

    DWORD pid = 0;
    DWORD tid = GetWindowThreadProcessId(target, &pid);
    std::string fontSource = opt.fonts ? readFontsThroughHook(target, tid) : "skipped";

    GUITHREADINFO gui = {};
    gui.cbSize = sizeof gui;
    GetGUIThreadInfo(tid, &gui);

    RECT rect = {};
    RECT client = {};
    GetWindowRect(target, &rect);
    GetClientRect(target, &client);
    POINT origin = {0, 0};
    ClientToScreen(target, &origin);

    std::string out = "{\"found\": true, " + common;
    out += ", \"hwnd\": " + std::to_string(reinterpret_cast<ULONG_PTR>(target));
    out += ", \"pid\": " + std::to_string(pid) + ", \"tid\": " + std::to_string(tid);
    out += ", \"class\": " + jsonString(windowClass(target));
    out += ", \"caption\": " + jsonString(windowText(target));
    out += ", \"visible\": " + jsonBool(IsWindowVisible(target));
    out += ", \"style\": " + std::to_string(static_cast<DWORD>(GetWindowLongA(target, GWL_STYLE)));
    out += ", \"exstyle\": " + std::to_string(static_cast<DWORD>(GetWindowLongA(target, GWL_EXSTYLE)));
    out += ", \"rect\": " + jsonRect(rect) + ", \"client\": " + jsonRect(client);
    out += ", \"client_origin\": [" + std::to_string(origin.x) + ", " + std::to_string(origin.y) + "]";
    out += ", \"foreground\": " + jsonBool(GetForegroundWindow() == target);
    out += ", \"active\": " + jsonBool(gui.hwndActive == target);
    out += ", \"font_source\": " + jsonString(fontSource);
    out += ", \"font\": " + jsonFont(target);
    out += ", \"children\": [";
    HWND toPress = nullptr;
    bool first = true;
    for (HWND child = GetWindow(target, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        RECT cr = {};
        GetWindowRect(child, &cr);
        MapWindowPoints(nullptr, target, reinterpret_cast<POINT*>(&cr), 2);
        std::string text = windowText(child);
        if (!opt.pressButton.empty() && !toPress && text == opt.pressButton)
            toPress = child;
        out += first ? "" : ", ";
        first = false;
        out += "{\"hwnd\": " + std::to_string(reinterpret_cast<ULONG_PTR>(child));
        out += ", \"class\": " + jsonString(windowClass(child));
        out += ", \"text\": " + jsonString(text);
        out += ", \"id\": " + std::to_string(GetDlgCtrlID(child));
        out += ", \"rect\": " + jsonRect(cr);
        out += ", \"style\": " + std::to_string(static_cast<DWORD>(GetWindowLongA(child, GWL_STYLE)));
        out += ", \"exstyle\": " + std::to_string(static_cast<DWORD>(GetWindowLongA(child, GWL_EXSTYLE)));
        out += ", \"visible\": " + jsonBool(IsWindowVisible(child));
        out += ", \"focused\": " + jsonBool(gui.hwndFocus == child);
        out += ", \"font\": " + jsonFont(child) + "}";
    }
    out += "]";
    if (!opt.pressButton.empty()) {
        // BM_CLICK is posted so the probe never waits on a modal loop the click may start.
        out += ", \"pressed\": " + jsonBool(toPress && PostMessageA(toPress, BM_CLICK, 0, 0));
    }
    out += until + "}\n";
    std::fputs(out.c_str(), stdout);
    return met ? 0 : 4;
}
