// The floor for the start-up measurement: the least a window like the launcher's needs. One WS_CAPTION window
// with one STATIC and 22 BUTTONs, the launcher's sizes, shown and painted, then a message loop. It reads no file,
// sets no font or colour and loads no library; it never ends by itself (the timer terminates it).
// Built a second time as floor_shell32.exe with FLOOR_LOADS_SHELL, for the diagnosis in startup.py --diagnose.

#include <windows.h>

namespace {

const char kClass[] = "BenchFloorWindow";
const char kCaption[] = "bench floor";
const int kWidth = 137;
const int kLabelHeight = 35;
const int kRowHeight = 30;
const int kButtons = 22;
const int kFrameHeight = 30;

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
#ifdef FLOOR_LOADS_SHELL
    // The diagnostic build (floor_shell32.exe): the floor plus the one library the launcher loads at start-up,
    // to tell how much of the launcher's start-up over the floor is the loading of the shell.
    if (LoadLibraryA("shell32.dll") == nullptr)
        return 1;
#endif
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kClass;
    RegisterClassA(&windowClass);

    HWND window = CreateWindowExA(0, kClass, kCaption, WS_CAPTION, 20, 20, kWidth,
                                  kLabelHeight + kRowHeight * kButtons + kFrameHeight, nullptr, nullptr, instance,
                                  nullptr);
    if (window == nullptr)
        return 1;
    CreateWindowExA(0, "STATIC", "Label", WS_CHILD | WS_VISIBLE, 0, 0, kWidth, kLabelHeight, window, nullptr,
                    instance, nullptr);
    for (int k = 1; k <= kButtons; ++k) {
        char text[16];
        wsprintfA(text, "Button %d", k);
        CreateWindowExA(0, "BUTTON", text, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0,
                        kLabelHeight + kRowHeight * (k - 1), kWidth, kRowHeight, window,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(k)), instance, nullptr);
    }
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);

    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return 0;
}
