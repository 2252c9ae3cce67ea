// Start-up on the doubles: the order of its calls, the window it builds, and the ways it ends early.
#include "compare.h"
#include "launcher_fixture.h"

namespace {

using toolkit::Kind;

// Two entries come out of these lines, Report and Editor. The dash line, the empty line and the
// line that begins with a space are passed over, the quoted path adds no third entry, and "^" ends
// the list before "Old entry". 120 is the window's top edge, 40 its left one.
const std::string kTwoEntries =
    lines({"- launcher entries", "120", "", "40", " My notes", "Report", "C:\\Docs\\report.txt", "Editor",
           "C:\\Tools\\editor.exe", "\"C:\\Docs\\notes one.txt\"", "^", "Old entry"});

// A list of n complete entries "Entry i" opening "C:\target i.exe".
std::string entries(int n) {
    // The two positions come first even when n is 0, which gives a list without entries that still
    // starts up.
    std::string list = lines({"10", "20"});
    for (int i = 1; i <= n; ++i) list += lines({"Entry " + std::to_string(i), "C:\\target " + std::to_string(i) + ".exe"});
    return list + "^\r\n";
}

// Runtime and toolkit calls share one journal, so the test also fixes how they interleave: both
// functions are linked before the list is opened, and the list is closed before the first control
// is created.
TEST_F(LauncherTest, StartUpCallsEverythingInItsOrder) {
    writeList(kTwoEntries);
    ASSERT_EQ(run(), 0);

    std::vector<std::string> expected = {
        "open_dll kernel32",
        "link_c_function GetWindowsDirectoryA 2",
        "open_dll shell32.dll",
        "link_c_function ShellExecuteA 6",
        "open " + kListPath + " r",
        "close_file",
        "create WINDOW 2",
        "create LABEL 3",
    };
    std::string buttonIds;
    for (int k = 1; k <= 22; ++k) {
        // Ids run on from the window's 2 and the label's 3, so button k has id k + 3: button 1 is
        // 4 and button 22 is 25.
        expected.push_back("create BUTTON " + std::to_string(k + 3));
        buttonIds += " " + std::to_string(k + 3);
    }
    expected.push_back("setControlFont" + buttonIds + " Arial 10 0");
    expected.push_back("setControlFont 3 Arial 10 1");
    expected.push_back("setControlTextColor 3 0x00FFFFFF");
    expected.push_back("setControlBackground 3 0x000070B0");
    // A loop of its own, because no handler is registered until every control has been created and
    // styled.
    for (int k = 1; k <= 22; ++k) expected.push_back("registerEventHandler " + std::to_string(k + 3) + " Click");
    expected.push_back("registerEventHandler 3 Mouse");
    expected.push_back("WinMain 2");
    expected.push_back("end_program 0");
    EXPECT_TRUE(sameCalls(expected, journal));
}

TEST_F(LauncherTest, TheWindowAndItsControlsAreBuiltAsTheListSays) {
    writeList(kTwoEntries);
    ASSERT_EQ(run(), 0);

    const doubles::ControlRecord& window = toolkit.control(launcher::mainWindow);
    EXPECT_EQ(window.kind, Kind::WINDOW);
    EXPECT_EQ(window.caption, "              1");
    EXPECT_EQ(window.parent, 0);
    EXPECT_EQ((std::vector<int>{window.x, window.y, window.width, window.height}), (std::vector<int>{40, 120, 137, 125}));
    EXPECT_EQ(window.style, 0x00C00000u) << "the style list replaces the default: exactly WS_CAPTION";
    EXPECT_EQ(window.exStyle, 0x00000010u);
    EXPECT_EQ(window.fontAttributes, -1) << "the window keeps the default font";
    EXPECT_FALSE(window.textColour);
    EXPECT_FALSE(window.background);

    const doubles::ControlRecord& label = toolkit.control(launcher::A1);
    EXPECT_EQ(label.kind, Kind::LABEL);
    EXPECT_EQ(label.caption, " Right Click = Close\n   Left Click = Edit");
    EXPECT_EQ(label.parent, launcher::mainWindow);
    EXPECT_EQ((std::vector<int>{label.x, label.y, label.width, label.height}), (std::vector<int>{0, 0, 137, 35}));
    EXPECT_EQ(label.style, 0x54000100u);
    EXPECT_NE(label.style & toolkit::SS_NOTIFY, 0u) << "without SS_NOTIFY the label reports no mouse messages";
    EXPECT_EQ(label.fontFace, "Arial");
    EXPECT_EQ(label.fontPoints, 10);
    EXPECT_EQ(label.fontAttributes, toolkit::kBold);
    EXPECT_EQ(label.textColour, 0x00FFFFFFu);
    EXPECT_EQ(label.background, 0x000070B0u);
    EXPECT_EQ(label.clickHandlers.size(), 0u);
    ASSERT_EQ(label.mouseHandlers.size(), 1u);
    EXPECT_EQ(label.mouseHandlers[0], &launcher::A1_onClick);

    for (int k = 1; k <= 22; ++k) {
        SCOPED_TRACE("button " + std::to_string(k));
        const doubles::ControlRecord& b = toolkit.control(button(k));
        EXPECT_EQ(b.kind, Kind::BUTTON);
        EXPECT_EQ(b.caption, k == 1 ? "Report" : k == 2 ? "Editor" : "Blank");
        EXPECT_EQ(b.parent, launcher::mainWindow);
        // Rows are 30 high and start under the label's 35: button 1 at 35, button 2 at 65, button
        // 22 at 665. The window is only 125 high here, so buttons 4 to 22 start at or below its
        // lower edge.
        EXPECT_EQ((std::vector<int>{b.x, b.y, b.width, b.height}), (std::vector<int>{0, 35 + 30 * (k - 1), 137, 30}));
        EXPECT_EQ(b.style, 0x54010000u);
        EXPECT_EQ(b.exStyle, 0u);
        EXPECT_EQ(b.fontFace, "Arial");
        EXPECT_EQ(b.fontPoints, 10);
        EXPECT_EQ(b.fontAttributes, 0);
        EXPECT_FALSE(b.textColour);
        EXPECT_FALSE(b.background);
        EXPECT_EQ(b.mouseHandlers.size(), 0u);
        ASSERT_EQ(b.clickHandlers.size(), 1u);
        // The handler table is indexed by the button number itself, so slot 0 belongs to none of
        // these buttons. A shift by one would give each button its neighbour's handler.
        EXPECT_EQ(b.clickHandlers[0], launcher::buttonHandlers[static_cast<std::size_t>(k)]);
    }
    EXPECT_EQ(toolkit.controls.size(), 24u) << "one window, one label, 22 buttons and nothing else";
}

TEST_F(LauncherTest, TheEventLoopStartsOnACompleteWindowWithNoPressSeen) {
    writeList(kTwoEntries);
    // Set inside the callback and checked at the end: if the callback were never called, its
    // checks would be skipped and the test could pass without them.
    bool ran = false;
    ASSERT_EQ(run([&](doubles::RecordingToolkit& gui) {
                  ran = true;
                  EXPECT_EQ(launcher::lastPressed, -1);
                  EXPECT_EQ(gui.controls.size(), 24u);
                  EXPECT_EQ(gui.control(button(22)).clickHandlers.size(), 1u);
                  EXPECT_EQ(gui.control(launcher::A1).background, 0x000070B0u);
              }),
              0);
    EXPECT_TRUE(ran);
}

// The height is 65 + 30 * entries, so 0 gives 65 and 22 gives 725. It goes on growing past the 22
// buttons: 23 entries give 755, though the last one has no button.
TEST_F(LauncherTest, TheWindowIsAsHighAsTheCompleteEntries) {
    const struct {
        int entries;
        int height;
    } cases[] = {{0, 65}, {1, 95}, {2, 125}, {21, 695}, {22, 725}, {23, 755}, {25, 815}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.entries) + " entries");
        writeList(entries(c.entries));
        // Each case counts the controls from nothing and finds them by fixed ids, so it needs a
        // toolkit without the previous case's controls.
        freshToolkit();
        ASSERT_EQ(run(), 0);
        EXPECT_EQ(toolkit.control(launcher::mainWindow).height, c.height);
        EXPECT_EQ(toolkit.controls.size(), 24u) << "always 22 buttons";
        for (int k = 1; k <= 22; ++k)
            EXPECT_EQ(toolkit.control(button(k)).caption, k <= c.entries ? "Entry " + std::to_string(k) : "Blank");
    }
}

// The first position is the top edge and the second the left one, so "/" shows up in y and 99999
// in x. No entries are needed, hence the "^" straight after.
TEST_F(LauncherTest, APositionIsPassedOnUnchanged) {
    // A slash gives -1, and nothing moves the window back onto the screen.
    writeList(lines({"/", "99999", "^"}));
    ASSERT_EQ(run(), 0);
    const doubles::ControlRecord& window = toolkit.control(launcher::mainWindow);
    EXPECT_EQ(window.y, -1);
    EXPECT_EQ(window.x, 99999);
}

TEST_F(LauncherTest, AFunctionThatCannotBeLinkedEndsStartUpWithItsMessage) {
    const std::string kernel = "Error... could not access the Windows Kernel.\n";
    const std::string shell = "Error... could not access the Windows Shell.\n";
    // The expected calls show that a library that cannot be opened stops nothing until the link
    // from it fails: link_c_function still follows open_dll. When both sides fail, only the kernel
    // message comes, as start-up ends before shell32.dll is opened.
    const struct {
        const char* name;
        std::set<std::string> missingLibraries, missingFunctions;
        std::string message;
        std::vector<std::string> calls;
    } cases[] = {
        {"kernel32 missing", {"kernel32"}, {}, kernel,
         {"open_dll kernel32", "link_c_function GetWindowsDirectoryA 2", "write_text 2", "stop_program 1"}},
        {"GetWindowsDirectoryA missing", {}, {"GetWindowsDirectoryA"}, kernel,
         {"open_dll kernel32", "link_c_function GetWindowsDirectoryA 2", "write_text 2", "stop_program 1"}},
        {"both missing", {"shell32.dll"}, {"GetWindowsDirectoryA"}, kernel,
         {"open_dll kernel32", "link_c_function GetWindowsDirectoryA 2", "write_text 2", "stop_program 1"}},
        {"shell32.dll missing", {"shell32.dll"}, {}, shell,
         {"open_dll kernel32", "link_c_function GetWindowsDirectoryA 2", "open_dll shell32.dll",
          "link_c_function ShellExecuteA 6", "write_text 2", "stop_program 1"}},
        {"ShellExecuteA missing", {}, {"ShellExecuteA"}, shell,
         {"open_dll kernel32", "link_c_function GetWindowsDirectoryA 2", "open_dll shell32.dll",
          "link_c_function ShellExecuteA 6", "write_text 2", "stop_program 1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so the records are emptied and both sets of missing names
        // replaced; otherwise one case would leak into the next.
        journal.clear();
        runtime.standardError.clear();
        runtime.missingLibraries = c.missingLibraries;
        runtime.missingFunctions = c.missingFunctions;
        // The list is missing too: its box must not follow the link message.
        std::filesystem::remove(listFile());
        EXPECT_EQ(run(), 1);
        EXPECT_EQ(runtime.standardError, c.message);
        EXPECT_TRUE(sameCalls(c.calls, journal));
        // No box and no control show that start-up ended at the failed link, before it looked for
        // the list.
        EXPECT_TRUE(runtime.boxes.empty());
        EXPECT_TRUE(toolkit.controls.empty());
    }
}

TEST_F(LauncherTest, AMissingListShowsOneBoxAndEndsWithOne) {
    std::filesystem::remove(listFile());
    EXPECT_EQ(run(), 1);
    ASSERT_EQ(runtime.boxes.size(), 1u);
    EXPECT_EQ(runtime.boxes[0].message, "Read File Error");
    EXPECT_EQ(runtime.boxes[0].title, "Unable to open the file hotlist1.txt");
    EXPECT_EQ(runtime.boxes[0].style, 0x2010);
    EXPECT_TRUE(runtime.standardError.empty());
    EXPECT_TRUE(toolkit.controls.empty()) << "no window before or after the box";
    ASSERT_FALSE(journal.empty());
    EXPECT_EQ(journal.back(), "stop_program 1");
    EXPECT_EQ(launcher::listPath, kListPath);
}

}  // namespace
