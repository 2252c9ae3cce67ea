// A WH_CALLWNDPROC hook that, inside the process under test, reads each child's font and sends it to the probe.

#include "probeproto.h"

#include <string>

namespace {

// This DLL's own module, needed by SetWindowsHookEx so the system can load it into the hooked process.
HINSTANCE thisModule = nullptr;

// Appends one reply line: "<hwnd>\t<face>\t<height>\t<weight>\t<italic>\t<underline>\t<strikeout>\n", or "<hwnd>\t-\n"
// when the window has no font of its own.
void appendFontLine(std::string& out, HWND hwnd)
{
    char head[32];
    wsprintfA(head, "%lu\t", static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(hwnd)));
    out += head;
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(hwnd, WM_GETFONT, 0, 0));
    LOGFONTA lf;
    if (!font || GetObjectA(font, sizeof lf, &lf) != sizeof lf) {
        out += "-\n";
        return;
    }
    char line[160];
    wsprintfA(line, "%s\t%ld\t%ld\t%d\t%d\t%d\n", lf.lfFaceName, lf.lfHeight, lf.lfWeight, lf.lfItalic ? 1 : 0,
              lf.lfUnderline ? 1 : 0, lf.lfStrikeOut ? 1 : 0);
    out += line;
}

// Answers a query sent to `window`: the window itself first, then each child in Z order.
void answerQuery(HWND window, HWND probeWindow)
{
    std::string reply;
    appendFontLine(reply, window);
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        appendFontLine(reply, child);
    COPYDATASTRUCT cds;
    cds.dwData = kProbeReplyTag;
    cds.cbData = static_cast<DWORD>(reply.size() + 1);
    cds.lpData = const_cast<char*>(reply.c_str());
    DWORD_PTR ignored = 0;
    SendMessageTimeoutA(probeWindow, WM_COPYDATA, reinterpret_cast<WPARAM>(window), reinterpret_cast<LPARAM>(&cds),
                        SMTO_ABORTIFHUNG, 3000, &ignored);
}

LRESULT CALLBACK onCallWndProc(int code, WPARAM wParam, LPARAM lParam)
{
    static const UINT queryMsg = RegisterWindowMessageA(E2E_PROBE_QUERY_MSG);
    if (code == HC_ACTION) {
        const CWPSTRUCT* cwp = reinterpret_cast<const CWPSTRUCT*>(lParam);
        if (cwp->message == queryMsg && cwp->wParam)
            answerQuery(cwp->hwnd, reinterpret_cast<HWND>(cwp->wParam));
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

} // namespace

extern "C" __declspec(dllexport) HHOOK __cdecl installProbeHook(DWORD threadId)
{
    return SetWindowsHookExA(WH_CALLWNDPROC, onCallWndProc, thisModule, threadId);
}

extern "C" __declspec(dllexport) BOOL __cdecl removeProbeHook(HHOOK hook)
{
    return UnhookWindowsHookEx(hook);
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        thisModule = instance;
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}
