// The GUI toolkit over the Win32 API: controls in a table indexed by control id, one window procedure for the
// top-level windows, one subclass procedure for the controls, and the event loop.
#include "toolkit/win32_toolkit.h"

#include <windows.h>
#include <windowsx.h>

#include <memory>
#include <optional>
#include <vector>

#include "runtime/win32_handle.h"

namespace toolkit {
namespace {

// Registration and creation must use the same name, or CreateWindowExA finds no class and returns
// null.
const char kWindowClass[] = "LauncherWindow";

// The range covers moves and the left and right buttons, 0x0200 to 0x0206. The wheel, 0x020A, lies
// apart from it, and the middle-button messages in between are not reported.
bool isReportedMouseMessage(UINT message) {
    return (message >= WM_MOUSEMOVE && message <= WM_RBUTTONDBLCLK) || message == WM_MOUSEWHEEL;
}

// Windows hands its callbacks only a window handle. They reach this object through instance_, then
// the control through the id stored in the window's user data, which indexes controls_. Windows
// and their messages belong to the creating thread, so create and WinMain must run on the same
// one.
class Win32Toolkit final : public Toolkit {
public:
    Win32Toolkit();
    ~Win32Toolkit() override;

    ControlId create(Kind kind, const std::string& caption, ControlId parent, int x, int y, int width, int height,
                     Style style) override;
    void setControlFont(const std::vector<ControlId>& ids, const std::string& face, int points,
                        int attributes) override;
    void setControlTextColor(ControlId id, Colour colour) override;
    void setControlBackground(ControlId id, Colour colour) override;
    void registerEventHandler(ControlId id, Event kind, Handler handler) override;
    void WinMain(ControlId window, int unused) override;
    void requestWindowClose(ControlId window) override;
    void redrawControl(ControlId id) override;
    void openWindow(ControlId window, int showStyle) override;
    std::uintptr_t getHandle(ControlId id) override;
    void setControlText(ControlId id, const std::string& text) override;
    void moveControl(ControlId id, int x, int y, int width, int height) override;
    void watchFolder(const std::string& folder, ChangeHandler onChange) override;

private:
    struct Control {
        Kind kind = Kind::WINDOW;
        HWND hwnd = nullptr;  // owned by Windows: destroyed with its top-level window
        // The procedure of the STATIC or BUTTON class that controlProc stands in front of; null
        // for a top-level window.
        WNDPROC originalProc = nullptr;
        std::vector<Handler> clickHandlers;
        std::vector<Handler> mouseHandlers;
        std::shared_ptr<win32::Font> font;  // shared by the controls of one setControlFont call
        // Empty means that the control keeps the system's colour.
        std::optional<Colour> textColour;
        std::optional<Colour> backgroundColour;
        win32::Brush background;
    };

    static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK controlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    // The pointer leads into controls_, so it must not be kept across a call to create, which may
    // move the whole table.
    Control* find(ControlId id);
    ControlId idOf(HWND hwnd) const;
    void raise(ControlId id, Event kind, const EventParams& params);
    void raiseMouse(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT colourControl(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void forget(HWND hwnd);

    static Win32Toolkit* instance_;  // the one toolkit of the process, for the window procedures

    std::vector<Control> controls_;  // index = control id; 0 and the screen pseudo-control 1 stay empty
    // 0 until WinMain names a window; the destruction of that window ends the event loop.
    ControlId mainWindow_ = 0;
    win32::ChangeNotification watch_;
    ChangeHandler onChange_ = nullptr;
};

Win32Toolkit* Win32Toolkit::instance_ = nullptr;

// The two empty slots make the first control's id 2.
Win32Toolkit::Win32Toolkit() : controls_(2) {
    instance_ = this;
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    // A system colour given as a class brush is its index plus one, so that index 0 is not taken
    // for no brush.
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kWindowClass;
    RegisterClassExA(&windowClass);
}

Win32Toolkit::~Win32Toolkit() {
    // Destroying a top-level window destroys its children too, so they are not destroyed here.
    // Each destroyed window passes through forget, which clears its handle, so one that went with
    // its owner is skipped. instance_ is cleared last because those messages still need it.
    for (Control& control : controls_)
        if (control.hwnd != nullptr && control.kind == Kind::WINDOW) DestroyWindow(control.hwnd);
    instance_ = nullptr;
}

Win32Toolkit::Control* Win32Toolkit::find(ControlId id) {
    if (id <= kScreen || static_cast<std::size_t>(id) >= controls_.size()) return nullptr;
    return &controls_[static_cast<std::size_t>(id)];
}

ControlId Win32Toolkit::idOf(HWND hwnd) const {
    if (hwnd == nullptr) return 0;
    const auto id = static_cast<ControlId>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    // The user data alone proves nothing: it is 0 until create has stored the id. Comparing the
    // handle as well makes a window that is not in the table give 0, which find turns into null.
    const bool ours = id > kScreen && static_cast<std::size_t>(id) < controls_.size() &&
                      controls_[static_cast<std::size_t>(id)].hwnd == hwnd;
    return ours ? id : 0;
}

ControlId Win32Toolkit::create(Kind kind, const std::string& caption, ControlId parent, int x, int y, int width,
                               int height, Style style) {
    const ControlId id = static_cast<ControlId>(controls_.size());
    // The slot is added before the parent is looked up, because growing the table would leave
    // owner pointing at freed memory.
    controls_.emplace_back();
    controls_.back().kind = kind;

    const DWORD windowStyle = style.applyTo(defaultStyle(kind));
    const DWORD exStyle = defaultExStyle(kind);
    const Control* owner = find(parent);
    HWND parentHwnd = owner != nullptr ? owner->hwnd : nullptr;
    HINSTANCE instance = GetModuleHandleA(nullptr);

    HWND hwnd = nullptr;
    if (kind == Kind::WINDOW) {
        // A window's place is measured from the work area's corner, not the screen's.
        RECT workArea{};
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &workArea, 0);
        // WS_VISIBLE is taken out so that the window stays hidden until WinMain or openWindow
        // shows it. With a work area that starts at (0, 40), a y of 120 becomes 160 on the screen.
        hwnd = CreateWindowExA(exStyle, kWindowClass, caption.c_str(), windowStyle & ~WS_VISIBLE,
                               workArea.left + x, workArea.top + y, width, height, parentHwnd, nullptr, instance,
                               nullptr);
    } else {
        const char* className = kind == Kind::LABEL ? "STATIC" : "BUTTON";
        // For a child window the menu argument carries its id, and x and y count from the parent's
        // client area.
        hwnd = CreateWindowExA(exStyle, className, caption.c_str(), windowStyle, x, y, width, height, parentHwnd,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
    }
    if (hwnd == nullptr) return id;  // the id stays valid; operations on it do nothing

    Control& control = controls_[static_cast<std::size_t>(id)];
    control.hwnd = hwnd;
    // The id must be stored before controlProc is installed. Without it controlProc would not find
    // the control and would send its messages to DefWindowProcA instead of the class's own
    // procedure.
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, static_cast<LONG_PTR>(id));
    if (kind != Kind::WINDOW)
        control.originalProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(controlProc)));
    return id;
}

void Win32Toolkit::setControlFont(const std::vector<ControlId>& ids, const std::string& face, int points,
                                  int attributes) {
    HDC screen = GetDC(nullptr);
    // A negative height asks for the character height without internal leading. At 96 dots per
    // inch, 10 points give -MulDiv(10, 96, 72) = -13.
    const int height = -MulDiv(points, GetDeviceCaps(screen, LOGPIXELSY), 72);
    ReleaseDC(nullptr, screen);
    auto font = std::make_shared<win32::Font>(CreateFontA(
        height, 0, 0, 0, (attributes & kBold) != 0 ? FW_BOLD : FW_NORMAL, (attributes & kItalic) != 0,
        (attributes & kUnderline) != 0, (attributes & kStrikeOut) != 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
        CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face.c_str()));
    // If no font can be made, every control in the list keeps the one it has.
    if (!*font) return;
    for (ControlId id : ids) {
        Control* control = find(id);
        if (control == nullptr || control->hwnd == nullptr) continue;
        // The control gets the new font before the old one is released, so it never holds a
        // deleted font.
        SendMessageA(control->hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font->get()), TRUE);
        control->font = font;  // the control's old font, if any, goes when nothing uses it
    }
}

void Win32Toolkit::setControlTextColor(ControlId id, Colour colour) {
    Control* control = find(id);
    if (control == nullptr) return;
    // Nothing is painted here. The colour is stored, and colourControl hands it over when the
    // invalidated control is next painted.
    control->textColour = colour;
    if (control->hwnd != nullptr) InvalidateRect(control->hwnd, nullptr, TRUE);
}

void Win32Toolkit::setControlBackground(ControlId id, Colour colour) {
    Control* control = find(id);
    if (control == nullptr) return;
    control->background.reset(CreateSolidBrush(colour));  // made once here, never per paint
    control->backgroundColour = colour;
    if (control->hwnd != nullptr) InvalidateRect(control->hwnd, nullptr, TRUE);
}

// Handlers add up rather than replace each other, and one registered twice is called twice.
void Win32Toolkit::registerEventHandler(ControlId id, Event kind, Handler handler) {
    Control* control = find(id);
    if (control == nullptr || handler == nullptr) return;
    (kind == Event::Click ? control->clickHandlers : control->mouseHandlers).push_back(handler);
}

void Win32Toolkit::raise(ControlId id, Event kind, const EventParams& params) {
    // A copy: a handler may close the window, and with it the control, while the list is being walked.
    Control* control = find(id);
    if (control == nullptr) return;
    const std::vector<Handler> handlers = kind == Event::Click ? control->clickHandlers : control->mouseHandlers;
    // Handlers run in the order of registration, and the rest still run after one of them has
    // closed the window.
    for (Handler handler : handlers) handler(id, kind, params);
}

void Win32Toolkit::raiseMouse(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // These macros keep the sign, which coordinates left of or above the origin need: -5 stays -5
    // and does not become 65531.
    POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    int wheel = 0;
    if (message == WM_MOUSEWHEEL) {
        ScreenToClient(hwnd, &point);  // a wheel message carries screen coordinates
        // Signed, in multiples or fractions of 120: one notch away from the user is 120, one
        // towards the user -120.
        wheel = GET_WHEEL_DELTA_WPARAM(wParam);
    }
    raise(idOf(hwnd), Event::Mouse,
          {static_cast<int>(message), point.x, point.y, static_cast<int>(GET_KEYSTATE_WPARAM(wParam)), wheel});
}

LRESULT Win32Toolkit::colourControl(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const HDC dc = reinterpret_cast<HDC>(wParam);
    const Control* control = find(idOf(reinterpret_cast<HWND>(lParam)));
    // A control without a background of its own keeps the default brush and colours, but for its text colour.
    if (control == nullptr || !control->background) {
        // The default handling comes first because it sets the device context's colours itself and
        // would overwrite a text colour set before it.
        const LRESULT brush = DefWindowProcA(window, message, wParam, lParam);
        if (control != nullptr && control->textColour) SetTextColor(dc, *control->textColour);
        return brush;
    }
    if (control->textColour) SetTextColor(dc, *control->textColour);
    // The brush and its colour are set in the same call, so a brush that exists means the colour
    // has a value. The control goes on owning the brush that is returned; Windows does not delete
    // it.
    SetBkColor(dc, *control->backgroundColour);
    return reinterpret_cast<LRESULT>(control->background.get());
}

// The slot stays, so other ids do not shift and later operations on this id do nothing. Its font
// and brush remain until the table shrinks or is destroyed.
void Win32Toolkit::forget(HWND hwnd) {
    Control* control = find(idOf(hwnd));
    if (control == nullptr) return;
    control->hwnd = nullptr;
    control->clickHandlers.clear();
    control->mouseHandlers.clear();
}

LRESULT CALLBACK Win32Toolkit::windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Win32Toolkit* self = instance_;
    if (self == nullptr) return DefWindowProcA(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_COMMAND:
        // Only a push button's own click report raises Click, so one click calls its handlers once.
        if (lParam != 0 && HIWORD(wParam) == BN_CLICKED) {
            const HWND child = reinterpret_cast<HWND>(lParam);
            const ControlId id = self->idOf(child);
            const Control* control = self->find(id);
            if (control != nullptr && control->kind == Kind::BUTTON) self->raise(id, Event::Click, {0});
            return 0;
        }
        break;
    // Labels and buttons ask their parent for colours, so the request arrives here and not in
    // controlProc.
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
        return self->colourControl(hwnd, message, wParam, lParam);
    case WM_DESTROY:
        // The id can still be found because forget waits for WM_NCDESTROY, a window's last
        // message. The test against 0 matters for a window that is not in the table: its id is 0
        // as well, and would match while no main window is set.
        if (self->idOf(hwnd) == self->mainWindow_ && self->mainWindow_ != 0) PostQuitMessage(0);
        break;
    case WM_NCDESTROY:
        self->forget(hwnd);
        break;
    default:
        if (isReportedMouseMessage(message)) self->raiseMouse(hwnd, message, wParam, lParam);
        break;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK Win32Toolkit::controlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Win32Toolkit* self = instance_;
    const Control* control = self != nullptr ? self->find(self->idOf(hwnd)) : nullptr;
    if (control == nullptr) return DefWindowProcA(hwnd, message, wParam, lParam);
    const WNDPROC original = control->originalProc;  // kept: a handler may destroy the control

    if (message == WM_NCDESTROY) {
        self->forget(hwnd);
        return CallWindowProcA(original, hwnd, message, wParam, lParam);
    }
    if (isReportedMouseMessage(message)) {
        self->raiseMouse(hwnd, message, wParam, lParam);
        // A handler may have closed the window, and the class's procedure must not be called for a
        // destroyed control.
        if (!IsWindow(hwnd)) return 0;
    }
    return CallWindowProcA(original, hwnd, message, wParam, lParam);
}

void Win32Toolkit::WinMain(ControlId window, int) {
    const Control* control = find(window);
    if (control == nullptr || control->hwnd == nullptr) return;
    // Set before the loop starts, since windowProc posts the quit message only for this window.
    mainWindow_ = window;
    ShowWindow(control->hwnd, SW_SHOWNORMAL);
    UpdateWindow(control->hwnd);

    for (;;) {
        MSG message;
        // The queue is emptied before each wait: MsgWaitForMultipleObjects wakes only for input
        // that is new since the queue was last looked at, so a message left behind could wait
        // indefinitely.
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                watch_.reset();
                onChange_ = nullptr;
                // Every id handed out so far becomes unknown, and the next create starts again at
                // 2.
                controls_.resize(2);  // fonts and brushes go with their controls
                return;
            }
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        HANDLE handles[1] = {watch_.get()};
        const DWORD count = watch_ ? 1 : 0;
        const DWORD woken = MsgWaitForMultipleObjects(count, handles, FALSE, INFINITE, QS_ALLINPUT);
        // With no watch, count is 0 and WAIT_OBJECT_0 means that input has arrived, so the result
        // alone does not tell a folder change.
        if (count == 1 && woken == WAIT_OBJECT_0) {
            // Armed again before the handler runs, so that a change made meanwhile wakes the loop
            // once more, and because the handler may itself replace the watch.
            FindNextChangeNotification(watch_.get());
            if (onChange_ != nullptr) onChange_();
        }
    }
}

void Win32Toolkit::requestWindowClose(ControlId window) {
    const Control* control = find(window);
    // Sent rather than posted: windowProc passes WM_CLOSE to DefWindowProcA, which destroys the
    // window before this call returns. Called from a handler, it removes the control whose message
    // is still being handled.
    if (control != nullptr && control->hwnd != nullptr) SendMessageA(control->hwnd, WM_CLOSE, 0, 0);
}

void Win32Toolkit::redrawControl(ControlId id) {
    const Control* control = find(id);
    if (control == nullptr || control->hwnd == nullptr) return;
    // RDW_UPDATENOW paints before the call returns, so a change is seen even while a handler keeps
    // the event loop waiting.
    RedrawWindow(control->hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void Win32Toolkit::openWindow(ControlId window, int showStyle) {
    const Control* control = find(window);
    if (control == nullptr || control->hwnd == nullptr) return;
    ShowWindow(control->hwnd, showStyle);
    UpdateWindow(control->hwnd);
}

std::uintptr_t Win32Toolkit::getHandle(ControlId id) {
    const Control* control = find(id);
    return control != nullptr ? reinterpret_cast<std::uintptr_t>(control->hwnd) : 0;
}

void Win32Toolkit::setControlText(ControlId id, const std::string& text) {
    const Control* control = find(id);
    if (control != nullptr && control->hwnd != nullptr) SetWindowTextA(control->hwnd, text.c_str());
}

void Win32Toolkit::moveControl(ControlId id, int x, int y, int width, int height) {
    const Control* control = find(id);
    if (control == nullptr || control->hwnd == nullptr) return;
    // Only a window without a parent is measured from the work area; a child's place already
    // counts from its parent.
    if (control->kind == Kind::WINDOW && GetParent(control->hwnd) == nullptr) {
        RECT workArea{};
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &workArea, 0);
        x += workArea.left;
        y += workArea.top;
    }
    SetWindowPos(control->hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32Toolkit::watchFolder(const std::string& folder, ChangeHandler onChange) {
    // The old watch is closed whether or not the new one succeeds, and FALSE leaves subfolders
    // out.
    watch_.reset(FindFirstChangeNotificationA(
        folder.c_str(), FALSE, FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE));
    // A folder that cannot be watched leaves no handler behind, and WinMain then waits for input
    // alone.
    onChange_ = watch_ ? onChange : nullptr;
}

}  // namespace

std::unique_ptr<Toolkit> makeWin32Toolkit() { return std::make_unique<Win32Toolkit>(); }

}  // namespace toolkit
