// The launcher's own logic: start-up, the hotlist reader, launching through the shell and the event handlers.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "runtime/runtime.h"
#include "toolkit/toolkit.h"

namespace launcher {

using toolkit::ControlId;
using toolkit::Event;
using toolkit::EventParams;

// Settings.
inline const std::string kInstallDir = "C:\\Program Files\\Norvenlab\\";
inline const std::string kListName = "hotlist1.txt";
inline const std::string kFillerCaption = "Blank";
inline const std::string kFillerTarget = "https://duckduckgo.com/";  // the start page of a web search site
inline const std::string kWindowCaption = "              1";
inline const std::string kLabelText = " Right Click = Close\n   Left Click = Edit";
constexpr int kButtons = 22;
constexpr int kWidth = 137;
constexpr int kLabelHeight = 35;
constexpr int kRowHeight = 30;
constexpr int kFrameHeight = 30;  // title bar and frame

// The platform, as start-up was given it.
extern toolkit::Toolkit* gui;
extern runtime::Runtime* rt;

// The launcher's globals.
extern std::vector<std::string> hotlistEntries;  // entry k at places 3k-2 (caption), 3k-1 (target), 3k (parameters)
extern std::string installDir;                   // the folder of the hotlist file, with its final backslash
extern std::string listPath;                     // installDir followed by the list's name
extern int winTop, winLeft, winHeight;           // the window's place and outer height, from the last reading
extern runtime::FileNumber listFile;             // the hotlist file while a reading is in progress
extern runtime::LibraryHandle kernelLibrary, shellLibrary;
extern runtime::RoutineNumber xGetWindowsDirectory, xShellExecute;
extern ControlId mainWindow, A1;
extern std::array<ControlId, kButtons + 1> B;  // B[1] to B[22]; B[0] is unused
extern ControlId lastPressed;                   // where a mouse button was last pressed on the label, or -1

// Runs the launcher from start to end; ends the process itself.
[[noreturn]] void startUp(toolkit::Toolkit& toolkit, runtime::Runtime& runtime);

// The hotlist file.
void readHotlist();
std::string nextListLine();
int parseNumber(const std::string& line);
const std::string& place(int n);

// Launching.
std::optional<std::string> getWindowsDir();
void launchTarget(const std::string& file, const std::string& parameters);

// Handlers.
void onClick_B1(ControlId, Event, const EventParams&);
void onClick_B2(ControlId, Event, const EventParams&);
void onClick_B3(ControlId, Event, const EventParams&);
void onClick_B4(ControlId, Event, const EventParams&);
void onClick_B5(ControlId, Event, const EventParams&);
void onClick_B6(ControlId, Event, const EventParams&);
void onClick_B7(ControlId, Event, const EventParams&);
void onClick_B8(ControlId, Event, const EventParams&);
void onClick_B9(ControlId, Event, const EventParams&);
void onClick_B10(ControlId, Event, const EventParams&);
void onClick_B11(ControlId, Event, const EventParams&);
void onClick_B12(ControlId, Event, const EventParams&);
void onClick_B13(ControlId, Event, const EventParams&);
void onClick_B14(ControlId, Event, const EventParams&);
void onClick_B15(ControlId, Event, const EventParams&);
void onClick_B16(ControlId, Event, const EventParams&);
void onClick_B17(ControlId, Event, const EventParams&);
void onClick_B18(ControlId, Event, const EventParams&);
void onClick_B19(ControlId, Event, const EventParams&);
void onClick_B20(ControlId, Event, const EventParams&);
void onClick_B21(ControlId, Event, const EventParams&);
void onClick_B22(ControlId, Event, const EventParams&);
void A1_onClick(ControlId id, Event kind, const EventParams& params);

// The k-th button's handler, k from 1 to 22.
extern const std::array<toolkit::Handler, kButtons + 1> buttonHandlers;

}  // namespace launcher
