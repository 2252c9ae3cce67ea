// The label on the doubles: which mouse sequences close the launcher, which open the list in Notepad, and
// what the readings of the list after an edit change.
#include <chrono>

#include "compare.h"
#include "launcher_fixture.h"

namespace {

using namespace toolkit;  // the mouse messages

// Two lines per entry, no parameters, and the end mark last. position holds the two numbers, top
// before left, so "300\r\n7\r\n" puts the window at y 300 and x 7. With n below 22 the reader pads
// the list with fillers, and the window height comes to 65 + 30 * n.
std::string entries(int n, const std::string& prefix = "Entry", const std::string& position = "10\r\n20\r\n") {
    std::string list = position;
    for (int i = 1; i <= n; ++i)
        list += lines({prefix + " " + std::to_string(i), "C:\\" + prefix + std::to_string(i) + ".exe"});
    return list + "^\r\n";
}

// Moves the list's last-write time on, as a save some seconds later would.
void touchLater(const std::filesystem::path& file, int seconds) {
    // The new stamp is counted from the file's own stamp, not from the clock, so it differs from
    // the one just written however coarse the file system's time is.
    std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::seconds(seconds));
}

// The comparison adds 0 or 1, so ordinary entry launches in the same record do not count.
int notepadLaunches(const doubles::RecordingRuntime& runtime) {
    int count = 0;
    for (const doubles::ShellRequest& request : runtime.shellRequests) count += request.file == "Notepad.exe";
    return count;
}

int countOf(const std::vector<std::string>& journal, const std::string& call) {
    return static_cast<int>(std::count(journal.begin(), journal.end(), call));
}

// A release acts only once some press on the label has been seen, and the button of the release,
// not of the press, decides: right closes, left edits. The press is not forgotten after a release,
// which is why a second left release gives a second edit.
TEST_F(LauncherTest, MouseSequencesOnTheLabel) {
    const struct {
        const char* name;
        std::vector<int> messages;
        bool closes;
        int edits;
        // Double-click messages do not count as a press: after WM_LBUTTONDBLCLK alone lastPressed
        // is still -1, and the releases that follow do nothing.
        bool pressSeen;
    } cases[] = {
        {"nothing", {}, false, 0, false},
        {"a left press only", {WM_LBUTTONDOWN}, false, 0, true},
        {"a right press only", {WM_RBUTTONDOWN}, false, 0, true},
        {"a left release before any press", {WM_LBUTTONUP}, false, 0, false},
        {"a right release before any press", {WM_RBUTTONUP}, false, 0, false},
        {"right press and release", {WM_RBUTTONDOWN, WM_RBUTTONUP}, true, 0, true},
        {"left press and release", {WM_LBUTTONDOWN, WM_LBUTTONUP}, false, 1, true},
        {"right press, left release", {WM_RBUTTONDOWN, WM_LBUTTONUP}, false, 1, true},
        {"left press, right release", {WM_LBUTTONDOWN, WM_RBUTTONUP}, true, 0, true},
        {"left double click", {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}, false, 2, true},
        {"a second left release without a press", {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONUP}, false, 2, true},
        {"right double click: the first release closes",
         {WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK, WM_RBUTTONUP},
         true, 0, true},
        {"moves, double clicks, wheel and middle button",
         {WM_MOUSEMOVE, WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK, WM_MOUSEWHEEL, WM_MBUTTONDOWN, WM_MBUTTONUP, WM_LBUTTONUP,
          WM_RBUTTONUP},
         false, 0, false},
        {"moves and wheel while held", {WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_MOUSEWHEEL, WM_LBUTTONUP}, false, 1, true},
    };
    writeList(entries(2));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The toolkit of a closing case ends with its main window destroyed, so each case needs a
        // new one. The runtime and the journal carry over and are emptied by hand.
        freshToolkit();
        journal.clear();
        runtime.shellRequests.clear();
        ASSERT_EQ(run([&](doubles::RecordingToolkit& gui) {
                      for (int message : c.messages) {
                          // Once the window is gone nothing reaches the label's handler any more.
                          if (gui.control(launcher::A1).destroyed) break;
                          gui.mouse(launcher::A1, message);
                      }
                      EXPECT_EQ(launcher::lastPressed, c.pressSeen ? launcher::A1 : -1);
                  }),
                  0);
        EXPECT_EQ(countOf(journal, "requestWindowClose 2"), c.closes ? 1 : 0);
        EXPECT_EQ(toolkit.control(launcher::mainWindow).destroyed, c.closes);
        EXPECT_EQ(notepadLaunches(runtime), c.edits);
        // Start-up reads the list once, so a left double click with its two edits opens the file
        // three times.
        EXPECT_EQ(countOf(journal, "open " + kListPath + " r"), 1 + c.edits) << "one reading per edit";
        EXPECT_EQ(runtime.shellRequests.size(), static_cast<std::size_t>(c.edits)) << "nothing else is launched";
    }
}

TEST_F(LauncherTest, ALeftClickOpensTheListInNotepadThenReadsAndShowsIt) {
    writeList(entries(2));
    ASSERT_EQ(run([&](doubles::RecordingToolkit& gui) {
                  gui.mouse(launcher::A1, WM_LBUTTONDOWN);
                  // Emptied between press and release, so that the journal below begins with what
                  // the release causes and the start-up calls stay out of it.
                  journal.clear();
                  gui.mouse(launcher::A1, WM_LBUTTONUP);
              }),
              0);

    ASSERT_EQ(runtime.shellRequests.size(), 1u);
    const doubles::ShellRequest& notepad = runtime.shellRequests[0];
    EXPECT_EQ(notepad.owner, 0u);
    EXPECT_EQ(notepad.verb, "Open");
    EXPECT_EQ(notepad.file, "Notepad.exe");
    EXPECT_EQ(notepad.parameters, "C:\\Program Files\\Norvenlab\\hotlist1.txt") << "the path goes unquoted";
    EXPECT_EQ(notepad.directory, "C:\\windows");
    EXPECT_EQ(notepad.show, 1);

    // The shell request, then the reading, then the window takes it, is repainted and shown normally.
    std::vector<std::string> expected = {"allocate_block 200", "c_func GetWindowsDirectoryA", "free",
                                         "new_c_string Open", "new_c_string Notepad.exe",
                                         "new_c_string " + kListPath, "new_c_string C:\\windows",
                                         "c_func ShellExecuteA", "free", "free", "free", "free",
                                         "open " + kListPath + " r", "close_file"};
    // Button k has id k + 3, which gives ids 4 to 25. All 22 captions are set again although the
    // list has two entries, because the other 20 are fillers.
    for (int k = 1; k <= 22; ++k) expected.push_back("setControlText " + std::to_string(k + 3));
    // The folder is watched only after the window has been updated; end_program 0 is not part of
    // the click but the end of the run.
    expected.insert(expected.end(), {"moveControl 2", "redrawControl 2", "openWindow 2 1",
                                     "watchFolder C:\\Program Files\\Norvenlab\\", "end_program 0"});
    EXPECT_TRUE(sameCalls(expected, journal));
    EXPECT_EQ(runtime.blocksInUse(), 0u);
}

TEST_F(LauncherTest, ReadingsAfterEditsReplaceTheEntries) {
    writeList(entries(3));
    ASSERT_EQ(run([&](doubles::RecordingToolkit& gui) {
                  // The reader appends to hotlistEntries, so an edit has to empty the list first.
                  // Without that, start-up and 100 edits would leave 101 * 66 = 6666 places, and
                  // the buttons would go on launching old entries.
                  for (int i = 0; i < 100; ++i) {
                      gui.mouse(launcher::A1, WM_LBUTTONDOWN);
                      gui.mouse(launcher::A1, WM_LBUTTONUP);
                  }
                  EXPECT_EQ(launcher::hotlistEntries.size(), 66u);
                  // Button 3 is the last entry of the file and button 4 the first filler, so the
                  // two clicks check both sides of the border.
                  gui.click(button(3));
                  gui.click(button(4));
              }),
              0);
    ASSERT_EQ(runtime.shellRequests.size(), 102u);
    EXPECT_EQ(runtime.shellRequests[100].file, "C:\\Entry3.exe");
    EXPECT_EQ(runtime.shellRequests[101].file, launcher::kFillerTarget);
}

TEST_F(LauncherTest, AnEditBringsNewCaptionsPlaceAndHeight) {
    writeList(entries(2));
    ASSERT_EQ(run([&](doubles::RecordingToolkit& gui) {
                  // Notepad is only recorded here, so the changed file is put in place before the
                  // click whose reading is to find it.
                  writeList(entries(5, "New", "300\r\n7\r\n"));
                  gui.mouse(launcher::A1, WM_LBUTTONDOWN);
                  gui.mouse(launcher::A1, WM_LBUTTONUP);
                  const doubles::ControlRecord& window = gui.control(launcher::mainWindow);
                  // The first number is the top and the second the left, hence x 7 and y 300. Five
                  // entries give a height of 65 + 5 * 30 = 215.
                  EXPECT_EQ((std::vector<int>{window.x, window.y, window.width, window.height}),
                            (std::vector<int>{7, 300, 137, 215}));
                  for (int k = 1; k <= 22; ++k)
                      EXPECT_EQ(gui.control(button(k)).caption, k <= 5 ? "New " + std::to_string(k) : "Blank");
                  gui.click(button(5));
              }),
              0);
    ASSERT_EQ(runtime.shellRequests.size(), 2u);
    EXPECT_EQ(runtime.shellRequests[1].file, "C:\\New5.exe");
}

TEST_F(LauncherTest, EachSaveAfterAnEditIsReadWithoutAClick) {
    writeList(entries(2));
    ASSERT_EQ(run([&](doubles::RecordingToolkit& gui) {
                  // Before any left click nothing is watched: a rewritten list waits for the next click.
                  writeList(entries(4, "Early"));
                  EXPECT_EQ(gui.onChange, nullptr);
                  EXPECT_EQ(gui.control(button(1)).caption, "Entry 1");

                  gui.mouse(launcher::A1, WM_LBUTTONDOWN);
                  gui.mouse(launcher::A1, WM_LBUTTONUP);
                  EXPECT_EQ(gui.control(button(4)).caption, "Early 4");
                  EXPECT_EQ(gui.watchedFolder, "C:\\Program Files\\Norvenlab\\");

                  // A change in the folder that left the list as it was read: no reading.
                  journal.clear();
                  gui.folderChanged();
                  // An "open" line here would mean that the list was read again for nothing.
                  // front() is evaluated only when the check fails, so not on an empty journal.
                  EXPECT_TRUE(journal.empty()) << journal.front();

                  // The user saves in Notepad.
                  writeList(entries(6, "Saved", "50\r\n60\r\n"));
                  // Moves the stamp away from the one of the last reading, whatever the clock's
                  // resolution.
                  touchLater(listFile(), 5);
                  journal.clear();
                  gui.folderChanged();
                  EXPECT_EQ(gui.control(button(6)).caption, "Saved 6");
                  EXPECT_EQ(gui.control(launcher::mainWindow).height, 245);
                  EXPECT_EQ(gui.control(launcher::mainWindow).y, 50);
                  EXPECT_EQ(countOf(journal, "redrawControl 2"), 1);
                  EXPECT_EQ(countOf(journal, "openWindow 2 1"), 0) << "the focus stays in Notepad";
                  EXPECT_EQ(notepadLaunches(runtime), 1);

                  // An editor that replaces the file leaves it missing for a moment: read when it is back.
                  std::filesystem::remove(listFile());
                  // A list missing at this moment must not raise the error box or end the run, as
                  // it would in the reading after a click.
                  gui.folderChanged();
                  EXPECT_TRUE(runtime.boxes.empty());
                  writeList(entries(1, "Back"));
                  // The last stamp read lay five seconds ahead of its write, so ten seconds take
                  // this one clearly past it.
                  touchLater(listFile(), 10);
                  gui.folderChanged();
                  EXPECT_EQ(gui.control(button(1)).caption, "Back 1");
                  EXPECT_EQ(gui.control(button(2)).caption, "Blank");
                  EXPECT_EQ(launcher::hotlistEntries.size(), 66u);
              }),
              0);
}

TEST_F(LauncherTest, ASaveWithinOneClockTickIsReadByItsSize) {
    writeList(entries(2));
    ASSERT_EQ(run([&](doubles::RecordingToolkit& gui) {
                  gui.mouse(launcher::A1, WM_LBUTTONDOWN);
                  gui.mouse(launcher::A1, WM_LBUTTONUP);
                  // An editor empties the file and the reading catches it empty...
                  const auto tick = std::filesystem::last_write_time(listFile());
                  // An empty file is a valid list: it gives 22 fillers and no box.
                  writeList("");
                  std::filesystem::last_write_time(listFile(), tick + std::chrono::seconds(3));
                  gui.folderChanged();
                  EXPECT_EQ(gui.control(button(1)).caption, "Blank");
                  // ...then writes it within the same tick of the clock.
                  writeList(entries(3, "Whole"));
                  // Same stamp as the empty file, so the size is the one thing left that shows the
                  // change; a check of the time alone would leave the buttons blank.
                  std::filesystem::last_write_time(listFile(), tick + std::chrono::seconds(3));
                  gui.folderChanged();
                  EXPECT_EQ(gui.control(button(3)).caption, "Whole 3");
              }),
              0);
}

TEST_F(LauncherTest, AListDeletedAfterStartUpEndsTheEditWithTheBox) {
    writeList(entries(2));
    EXPECT_EQ(run([&](doubles::RecordingToolkit& gui) {
                  std::filesystem::remove(listFile());
                  gui.mouse(launcher::A1, WM_LBUTTONDOWN);
                  journal.clear();
                  // The failed reading throws ProgramEnded through the handler, out of the session
                  // and into run(), which returns its status 1.
                  gui.mouse(launcher::A1, WM_LBUTTONUP);
                  ADD_FAILURE() << "the handler came back after the list could not be read";
              }),
              1);
    EXPECT_EQ(notepadLaunches(runtime), 1) << "Notepad was asked to open the missing file first";
    ASSERT_EQ(runtime.boxes.size(), 1u);
    EXPECT_EQ(runtime.boxes[0].message, "Read File Error");
    EXPECT_EQ(runtime.boxes[0].title, "Unable to open the file hotlist1.txt");
    EXPECT_EQ(runtime.boxes[0].style, 0x2010);
    EXPECT_EQ(countOf(journal, "redrawControl 2"), 0);
    EXPECT_EQ(countOf(journal, "openWindow 2 1"), 0);
    // Last in the journal is stop_program, not the end_program of an ordinary run, and nothing
    // comes after it.
    EXPECT_EQ(journal.back(), "stop_program 1");
}

TEST_F(LauncherTest, ARightClickOnAButtonDoesNothing) {
    writeList(entries(2));
    ASSERT_EQ(run([&](doubles::RecordingToolkit& gui) {
                  gui.mouse(button(1), WM_RBUTTONDOWN);
                  gui.mouse(button(1), WM_RBUTTONUP);
                  // The press and release before went to a button, which does not set lastPressed,
                  // so this right release on the label counts as one without a press and must not
                  // close the window.
                  gui.mouse(launcher::A1, WM_RBUTTONUP);
                  EXPECT_EQ(launcher::lastPressed, -1);
              }),
              0);
    EXPECT_TRUE(runtime.shellRequests.empty());
    EXPECT_FALSE(toolkit.control(launcher::mainWindow).destroyed);
}

}  // namespace
