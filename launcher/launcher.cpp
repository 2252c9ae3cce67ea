// The launcher: start-up and its window, the hotlist reader, launching through the shell, and the handlers of
// the 22 buttons and of the label.
#include "launcher/launcher.h"

#include <cstdint>
#include <utility>

namespace launcher {

using runtime::CType;
using toolkit::Kind;

toolkit::Toolkit* gui = nullptr;
runtime::Runtime* rt = nullptr;

std::vector<std::string> hotlistEntries;
std::string installDir;
std::string listPath;
int winTop = 0, winLeft = 0, winHeight = 0;
runtime::FileNumber listFile = runtime::kNoFile;
runtime::LibraryHandle kernelLibrary = 0, shellLibrary = 0;
runtime::RoutineNumber xGetWindowsDirectory = runtime::kNoRoutine, xShellExecute = runtime::kNoRoutine;
ControlId mainWindow = 0, A1 = 0;
std::array<ControlId, kButtons + 1> B{};
ControlId lastPressed = toolkit::kNoControl;

namespace {
constexpr toolkit::Colour kWhite = toolkit::rgb(255, 255, 255);
constexpr toolkit::Colour kBrown = toolkit::rgb(176, 112, 0);
const std::string kEndMark = "^\n";

// How the list looked at the start of the latest reading after an edit.
std::optional<runtime::FileStamp> editedListStamp;
}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Start-up

void startUp(toolkit::Toolkit& toolkit, runtime::Runtime& runtime) {
    gui = &toolkit;
    rt = &runtime;

    hotlistEntries.clear();
    installDir = kInstallDir;

    kernelLibrary = rt->open_dll("kernel32");
    xGetWindowsDirectory =
        rt->link_c_function(kernelLibrary, "GetWindowsDirectoryA", {CType::Pointer, CType::Int32}, CType::Int32);
    if (xGetWindowsDirectory == runtime::kNoRoutine) {
        rt->write_text(runtime::kStandardError, "Error... could not access the Windows Kernel.\n");
        rt->stop_program(1);
    }

    shellLibrary = rt->open_dll("shell32.dll");
    xShellExecute = rt->link_c_function(
        shellLibrary, "ShellExecuteA",
        {CType::Int32, CType::Pointer, CType::Pointer, CType::Pointer, CType::Pointer, CType::Int32}, CType::Int32);
    if (xShellExecute == runtime::kNoRoutine) {
        rt->write_text(runtime::kStandardError, "Error... could not access the Windows Shell.\n");
        rt->stop_program(1);
    }

    readHotlist();

    mainWindow = gui->create(Kind::WINDOW, kWindowCaption, 0, winLeft, winTop, kWidth, winHeight,
                             {toolkit::WS_CAPTION});
    A1 = gui->create(Kind::LABEL, kLabelText, mainWindow, 0, 0, kWidth, kLabelHeight, 0);
    for (int k = 1; k <= kButtons; ++k)
        B[k] = gui->create(Kind::BUTTON, place(3 * k - 2), mainWindow, 0, kLabelHeight + kRowHeight * (k - 1),
                           kWidth, kRowHeight, 0);

    gui->setControlFont(std::vector<ControlId>(B.begin() + 1, B.end()), "Arial", 10, 0);
    gui->setControlFont({A1}, "Arial", 10, toolkit::kBold);
    gui->setControlTextColor(A1, kWhite);
    gui->setControlBackground(A1, kBrown);

    for (int k = 1; k <= kButtons; ++k) gui->registerEventHandler(B[k], Event::Click, buttonHandlers[k]);
    lastPressed = toolkit::kNoControl;
    gui->registerEventHandler(A1, Event::Mouse, A1_onClick);

    gui->WinMain(mainWindow, 0);
    rt->end_program(0);
}

// ---------------------------------------------------------------------------------------------------------------
// The hotlist file

// Reads the list into winTop, winLeft, winHeight and behind the entries already in hotlistEntries, padded with
// fillers to 22 entries. Ends the program with status 1 when the file cannot be opened.
void readHotlist() {
    listPath = installDir + kListName;
    listFile = rt->open(listPath, "r");
    if (listFile == runtime::kNoFile) {
        rt->show_message_box("Read File Error", "Unable to open the file " + kListName, 0x2010);
        rt->stop_program(1);
    }

    winTop = parseNumber(nextListLine());
    winLeft = parseNumber(nextListLine());

    // The collection ends with its first line that begins with a caret, or with the end mark; its lines are
    // taken as they are read, so that no more than three are held besides the entries.
    bool ended = false;
    const auto take = [&ended]() -> std::string {
        if (ended) return kEndMark;
        std::string line = nextListLine();
        if (line[0] == '^') {
            ended = true;
            return line;
        }
        if (line.back() == '\n') line.pop_back();
        return line;
    };

    std::int64_t count = 0;
    std::string first = take();
    std::string second = take();
    while (first[0] != '^' && second[0] != '^') {
        std::string third = take();
        hotlistEntries.push_back(std::move(first));
        hotlistEntries.push_back(std::move(second));
        ++count;
        if (third[0] == '"') {
            hotlistEntries.push_back(std::move(third));
            first = take();
        } else {
            hotlistEntries.emplace_back();
            first = std::move(third);
        }
        second = take();
    }

    rt->close_file(listFile);
    listFile = runtime::kNoFile;

    for (std::int64_t filler = count; filler < kButtons; ++filler) {
        hotlistEntries.push_back(kFillerCaption);
        hotlistEntries.push_back(kFillerTarget);
        hotlistEntries.emplace_back();
    }

    // In 64 bits: a list of more than 70 million entries must not overflow the height.
    const std::int64_t height = kRowHeight * count + kLabelHeight + kFrameHeight;
    winHeight = height > INT32_MAX ? INT32_MAX : static_cast<int>(height);
}

// The next line of listFile that is not skipped; the end mark at the end of the file.
std::string nextListLine() {
    for (;;) {
        std::optional<std::string> line = rt->read_line(listFile);
        if (!line || line->empty()) return kEndMark;
        const char first = (*line)[0];
        if (first == '-' || first == ' ' || first == '\n') continue;
        return std::move(*line);
    }
}

// Each character weighs its code minus 48 times its power of ten; nothing is validated. The sum wraps modulo
// 2^32, so every value that fits in 32 bits comes out exact and no line can overflow.
int parseNumber(const std::string& line) {
    std::size_t length = line.size();
    if (length > 0 && line[length - 1] == '\n') --length;
    std::uint32_t value = 0;
    std::uint32_t weight = 1;
    for (std::size_t i = length; i-- > 0;) {
        const auto digit = static_cast<std::uint32_t>(static_cast<unsigned char>(line[i])) - 48u;
        value += digit * weight;
        weight *= 10u;
    }
    return static_cast<std::int32_t>(value);
}

// Place n of hotlistEntries, counted from 1.
const std::string& place(int n) { return hotlistEntries.at(static_cast<std::size_t>(n - 1)); }

// ---------------------------------------------------------------------------------------------------------------
// Launching through the shell

// The Windows directory; empty when Windows gives none, nothing when no memory is left for the buffer.
std::optional<std::string> getWindowsDir() {
    std::uint32_t size = 200;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const runtime::Address buffer = rt->allocate_block(size);
        if (buffer == 0) return std::nullopt;
        rt->poke(buffer + size - 1, 0);
        const std::int32_t written = rt->c_func(xGetWindowsDirectory, {buffer, size});
        const bool fits = written > 0 && static_cast<std::uint32_t>(written) < size;
        std::string directory = fits ? toolkit::Toolkit::readCString(buffer) : std::string();
        rt->free(buffer);
        // A directory too long for the buffer: the result is the size it needs, so ask once more with that.
        if (written <= 0 || fits) return directory;
        size = static_cast<std::uint32_t>(written);
    }
    return std::string();
}

// Asks the shell to open a file with its parameters, from the Windows directory, in a normal window. Nothing
// that the shell answers is looked at; the launch is skipped when no memory is left for its texts.
void launchTarget(const std::string& file, const std::string& parameters) {
    const std::string verb = "Open";
    const std::optional<std::string> directory = getWindowsDir();
    if (!directory) return;

    const runtime::Address copies[] = {rt->new_c_string(verb), rt->new_c_string(file),
                                       rt->new_c_string(parameters), rt->new_c_string(*directory)};
    const bool complete = copies[0] != 0 && copies[1] != 0 && copies[2] != 0 && copies[3] != 0;
    if (complete) {
        const std::uintptr_t owner = gui->getHandle(toolkit::kScreen);
        rt->c_func(xShellExecute, {owner, copies[0], copies[1], copies[2], copies[3], toolkit::SW_SHOWNORMAL});
    }
    for (const runtime::Address copy : copies)
        if (copy != 0) rt->free(copy);
}

// ---------------------------------------------------------------------------------------------------------------
// The buttons: button k opens entry k as the list stands at the moment of the click.

namespace {
void launchEntry(int k) { launchTarget(place(3 * k - 1), place(3 * k)); }
}  // namespace

void onClick_B1(ControlId, Event, const EventParams&) { launchEntry(1); }
void onClick_B2(ControlId, Event, const EventParams&) { launchEntry(2); }
void onClick_B3(ControlId, Event, const EventParams&) { launchEntry(3); }
void onClick_B4(ControlId, Event, const EventParams&) { launchEntry(4); }
void onClick_B5(ControlId, Event, const EventParams&) { launchEntry(5); }
void onClick_B6(ControlId, Event, const EventParams&) { launchEntry(6); }
void onClick_B7(ControlId, Event, const EventParams&) { launchEntry(7); }
void onClick_B8(ControlId, Event, const EventParams&) { launchEntry(8); }
void onClick_B9(ControlId, Event, const EventParams&) { launchEntry(9); }
void onClick_B10(ControlId, Event, const EventParams&) { launchEntry(10); }
void onClick_B11(ControlId, Event, const EventParams&) { launchEntry(11); }
void onClick_B12(ControlId, Event, const EventParams&) { launchEntry(12); }
void onClick_B13(ControlId, Event, const EventParams&) { launchEntry(13); }
void onClick_B14(ControlId, Event, const EventParams&) { launchEntry(14); }
void onClick_B15(ControlId, Event, const EventParams&) { launchEntry(15); }
void onClick_B16(ControlId, Event, const EventParams&) { launchEntry(16); }
void onClick_B17(ControlId, Event, const EventParams&) { launchEntry(17); }
void onClick_B18(ControlId, Event, const EventParams&) { launchEntry(18); }
void onClick_B19(ControlId, Event, const EventParams&) { launchEntry(19); }
void onClick_B20(ControlId, Event, const EventParams&) { launchEntry(20); }
void onClick_B21(ControlId, Event, const EventParams&) { launchEntry(21); }
void onClick_B22(ControlId, Event, const EventParams&) { launchEntry(22); }

const std::array<toolkit::Handler, kButtons + 1> buttonHandlers = {
    nullptr,     onClick_B1,  onClick_B2,  onClick_B3,  onClick_B4,  onClick_B5,  onClick_B6,  onClick_B7,
    onClick_B8,  onClick_B9,  onClick_B10, onClick_B11, onClick_B12, onClick_B13, onClick_B14, onClick_B15,
    onClick_B16, onClick_B17, onClick_B18, onClick_B19, onClick_B20, onClick_B21, onClick_B22};

// ---------------------------------------------------------------------------------------------------------------
// The label: a right press and release closes the launcher, a left one opens the list in Notepad.

namespace {

// The captions, place and height of the latest reading, as a new start would show them.
void applyHotlistToWindow() {
    for (int k = 1; k <= kButtons; ++k) gui->setControlText(B[k], place(3 * k - 2));
    gui->moveControl(mainWindow, winLeft, winTop, kWidth, winHeight);
}

// Reads the list afresh, replacing the entries, and gives the window what it says.
void rereadHotlist() {
    editedListStamp = rt->file_stamp(listPath);
    hotlistEntries.clear();
    readHotlist();
    applyHotlistToWindow();
}

// Notepad saves long after the reading of the edit sequence: each save is read as soon as it is written.
void onListFolderChanged() {
    const std::optional<runtime::FileStamp> stamp = rt->file_stamp(listPath);
    // A list that is missing for a moment (an editor that replaces the file) is read when it is back.
    if (!stamp || stamp == editedListStamp) return;
    rereadHotlist();
    gui->redrawControl(mainWindow);
}

void editHotlist() {
    listPath = installDir + kListName;
    launchTarget("Notepad.exe", listPath);
    rereadHotlist();
    gui->redrawControl(mainWindow);
    gui->openWindow(mainWindow, toolkit::SW_SHOWNORMAL);
    gui->watchFolder(installDir, onListFolderChanged);
}

}  // namespace

void A1_onClick(ControlId id, Event, const EventParams& params) {
    const int message = params.empty() ? 0 : params[0];

    if (message == toolkit::WM_RBUTTONDOWN)
        lastPressed = id;
    else if (message == toolkit::WM_RBUTTONUP && lastPressed == id)
        gui->requestWindowClose(mainWindow);

    if (message == toolkit::WM_LBUTTONDOWN)
        lastPressed = id;
    else if (message == toolkit::WM_LBUTTONUP && lastPressed == id)
        editHotlist();
}

}  // namespace launcher
