// The GUI toolkit as the launcher sees it: control kinds, events, styles and the operations on controls.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace toolkit {

// Windows values the launcher names, kept here so that the launcher never includes windows.h.
constexpr std::uint32_t WS_CAPTION = 0x00C00000;
constexpr std::uint32_t WS_EX_ACCEPTFILES = 0x00000010;
constexpr std::uint32_t SS_NOTIFY = 0x00000100;

constexpr int WM_MOUSEMOVE = 0x0200;
constexpr int WM_LBUTTONDOWN = 0x0201;
constexpr int WM_LBUTTONUP = 0x0202;
constexpr int WM_LBUTTONDBLCLK = 0x0203;
constexpr int WM_RBUTTONDOWN = 0x0204;
constexpr int WM_RBUTTONUP = 0x0205;
constexpr int WM_RBUTTONDBLCLK = 0x0206;
constexpr int WM_MBUTTONDOWN = 0x0207;
constexpr int WM_MBUTTONUP = 0x0208;
constexpr int WM_MOUSEWHEEL = 0x020A;

constexpr int SW_SHOWNORMAL = 1;

// Default styles of the three kinds; a style number is OR'd with these, a style list replaces them.
constexpr std::uint32_t kWindowStyle = 0x00CF0000;  // WS_OVERLAPPEDWINDOW
constexpr std::uint32_t kWindowExStyle = WS_EX_ACCEPTFILES;
constexpr std::uint32_t kLabelStyle = 0x54000100;   // child, clip siblings, visible, SS_LEFT, SS_NOTIFY
constexpr std::uint32_t kButtonStyle = 0x54010000;  // child, clip siblings, visible, tab stop, BS_PUSHBUTTON

// Control ids are positive; 1 is the screen pseudo-control, which has no window; -1 is never an id.
using ControlId = int;
constexpr ControlId kScreen = 1;
constexpr ControlId kNoControl = -1;

enum class Kind { WINDOW, LABEL, BUTTON };
enum class Event { Click, Mouse };

// Click: {0}.  Mouse: {message, x, y, key mask, wheel delta}.
using EventParams = std::vector<int>;
using Handler = void (*)(ControlId id, Event kind, const EventParams& params);

// A Windows colour value: red + 256 * green + 65536 * blue.
using Colour = std::uint32_t;
constexpr Colour rgb(int red, int green, int blue) {
    return static_cast<Colour>(red) | static_cast<Colour>(green) << 8 | static_cast<Colour>(blue) << 16;
}

// Font attribute bits.
constexpr int kBold = 1, kItalic = 2, kUnderline = 4, kStrikeOut = 8;

// A style given to create: a number OR'd with the kind's default (0 keeps it), or a list that replaces it.
struct Style {
    Style(std::uint32_t bits = 0) : value(bits) {}  // NOLINT: a plain number is the common case
    Style(std::initializer_list<std::uint32_t> list) : replaces(true) {
        for (std::uint32_t bits : list) value |= bits;
    }
    std::uint32_t value = 0;
    bool replaces = false;
    std::uint32_t applyTo(std::uint32_t defaultStyle) const { return replaces ? value : defaultStyle | value; }
};

constexpr std::uint32_t defaultStyle(Kind kind) {
    return kind == Kind::WINDOW ? kWindowStyle : kind == Kind::LABEL ? kLabelStyle : kButtonStyle;
}
constexpr std::uint32_t defaultExStyle(Kind kind) { return kind == Kind::WINDOW ? kWindowExStyle : 0; }

// Called from the event loop when the watched folder reports a change.
using ChangeHandler = void (*)();

// The operations; one Win32 implementation, one recording double for tests.
class Toolkit {
public:
    virtual ~Toolkit() = default;

    virtual ControlId create(Kind kind, const std::string& caption, ControlId parent, int x, int y, int width,
                             int height, Style style) = 0;
    virtual void setControlFont(const std::vector<ControlId>& ids, const std::string& face, int points,
                                int attributes) = 0;
    virtual void setControlTextColor(ControlId id, Colour colour) = 0;
    virtual void setControlBackground(ControlId id, Colour colour) = 0;
    virtual void registerEventHandler(ControlId id, Event kind, Handler handler) = 0;

    // Shows the window normally, makes it the main window and runs the event loop until it is destroyed.
    virtual void WinMain(ControlId window, int unused) = 0;
    // Sends the close request at once; the window and its children are gone when this returns.
    virtual void requestWindowClose(ControlId window) = 0;
    // Invalidates the whole control with its background and paints it at once.
    virtual void redrawControl(ControlId id) = 0;
    virtual void openWindow(ControlId window, int showStyle) = 0;
    // The control's window handle as a number; 0 for the screen pseudo-control and for unknown ids.
    virtual std::uintptr_t getHandle(ControlId id) = 0;

    // Changing a control after it was created: its text, and its place and outer size (a window's place is
    // measured from the work area's corner, as in create).
    virtual void setControlText(ControlId id, const std::string& text) = 0;
    virtual void moveControl(ControlId id, int x, int y, int width, int height) = 0;

    // From now on the event loop calls onChange whenever something in the folder is written, renamed,
    // created or deleted. A second call replaces the first.
    virtual void watchFolder(const std::string& folder, ChangeHandler onChange) = 0;

    // The text at an address, up to its zero byte.
    static std::string readCString(std::uintptr_t address) { return reinterpret_cast<const char*>(address); }
};

}  // namespace toolkit
