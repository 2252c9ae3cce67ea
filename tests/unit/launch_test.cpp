// Button clicks on the doubles: what reaches ShellExecuteA, and the memory blocks of a launch.
#include "compare.h"
#include "launcher_fixture.h"

namespace {

// Three entries: one followed by a line without a leading quote, which gets empty parameters, one
// with a quoted path and a switch, and one with blanks inside the target and a trailing blank in
// its parameters. The last shows that texts reach the shell unchanged.
const std::string kList = lines({"120", "40",                                  //
                                 "Report", "C:\\Docs\\report.txt",              // no parameters
                                 "Editor", "C:\\Tools\\editor.exe", "\"C:\\Docs\\notes one.txt\" -x",  //
                                 "Site", "https://example.org/a b", "\"a b\"  two  blanks  ", "^"});

// Leaves owner as the record sets it by default; the directory defaults to what the double reports
// unless a test changes it.
doubles::ShellRequest expectedRequest(const std::string& file, const std::string& parameters,
                                      const std::string& directory = "C:\\windows") {
    doubles::ShellRequest request;
    request.verb = "Open";
    request.file = file;
    request.parameters = parameters;
    request.directory = directory;
    request.show = 1;
    return request;
}

void expectSame(const doubles::ShellRequest& expected, const doubles::ShellRequest& actual) {
    EXPECT_EQ(actual.owner, expected.owner) << "no owner window";
    EXPECT_EQ(actual.verb, expected.verb);
    EXPECT_EQ(actual.file, expected.file);
    EXPECT_EQ(actual.parameters, expected.parameters);
    EXPECT_EQ(actual.directory, expected.directory);
    EXPECT_EQ(actual.show, expected.show);
    // These two flags are checked on the actual request alone: the expected one is built by hand
    // and has no memory blocks behind it.
    EXPECT_FALSE(actual.anyNull) << "every text reaches the shell as a pointer, an empty one to a zero byte";
    EXPECT_TRUE(actual.allLiveBlocks) << "every text is a zero-terminated copy that is still handed out";
}

TEST_F(LauncherTest, AClickOpensItsEntryThroughTheShell) {
    writeList(kList);
    // Buttons 4 and 22 are the first and the last filler, since the list has three entries.
    const struct {
        int button;
        std::string file, parameters;
    } cases[] = {
        {1, "C:\\Docs\\report.txt", ""},
        {2, "C:\\Tools\\editor.exe", "\"C:\\Docs\\notes one.txt\" -x"},
        {3, "https://example.org/a b", "\"a b\"  two  blanks  "},
        {4, launcher::kFillerTarget, ""},
        {22, launcher::kFillerTarget, ""},
    };
    ASSERT_EQ(run([&](doubles::RecordingToolkit& gui) {
                  for (const auto& c : cases) {
                      SCOPED_TRACE("button " + std::to_string(c.button));
                      runtime.shellRequests.clear();
                      gui.click(button(c.button));
                      // Inside the lambda a failed ASSERT leaves only the session; start-up then
                      // still runs to its end.
                      ASSERT_EQ(runtime.shellRequests.size(), 1u);
                      expectSame(expectedRequest(c.file, c.parameters), runtime.shellRequests[0]);
                  }
              }),
              0);
}

TEST_F(LauncherTest, ALaunchObtainsFiveBlocksAndGivesEachBack) {
    writeList(kList);
    ASSERT_EQ(run([&](doubles::RecordingToolkit& gui) {
                  journal.clear();
                  gui.click(button(2));
              }),
              0);
    journal.pop_back();  // end_program
    // The directory buffer is given back before the copies are made, and the four copies only
    // after ShellExecuteA has returned, because it is handed pointers to them.
    EXPECT_TRUE(sameCalls({"allocate_block 200", "c_func GetWindowsDirectoryA", "free", "new_c_string Open",
                           "new_c_string C:\\Tools\\editor.exe", "new_c_string \"C:\\Docs\\notes one.txt\" -x",
                           "new_c_string C:\\windows", "c_func ShellExecuteA", "free", "free", "free", "free"},
                          journal));
    EXPECT_EQ(runtime.blocksInUse(), 0u);
}

TEST_F(LauncherTest, EachClickLaunchesAgainAndLeavesNoBlock) {
    writeList(kList);
    ASSERT_EQ(run([&](doubles::RecordingToolkit& gui) {
                  for (int i = 0; i < 1000; ++i) {
                      // i % 22 walks buttons 1 to 22 in turn, so launches 0 and 22 both come from
                      // button 1.
                      gui.click(button(1 + i % 22));
                      ASSERT_EQ(runtime.blocksInUse(), 0u) << "after launch " << i;
                  }
              }),
              0);
    ASSERT_EQ(runtime.shellRequests.size(), 1000u);
    EXPECT_EQ(runtime.shellRequests[0].file, "C:\\Docs\\report.txt");
    EXPECT_EQ(runtime.shellRequests[22].file, "C:\\Docs\\report.txt") << "the same button twice opens twice";
    EXPECT_EQ(runtime.directoryBufferSizes.size(), 1000u) << "the Windows directory is asked for on every launch";
}

TEST_F(LauncherTest, AClickReadsTheListAsItStandsThen) {
    writeList(kList);
    ASSERT_EQ(run([&](doubles::RecordingToolkit& gui) {
                  // at() counts from 0 and the places from 1, so at(1) is place 2. The change
                  // comes after the buttons were made, which shows that a click looks its entry up
                  // again instead of using an earlier copy.
                  launcher::hotlistEntries.at(1) = "C:\\changed.exe";  // place 2: entry 1's target
                  launcher::hotlistEntries.at(2) = "\"quoted\"";       // place 3: its parameters
                  gui.click(button(1));
              }),
              0);
    ASSERT_EQ(runtime.shellRequests.size(), 1u);
    expectSame(expectedRequest("C:\\changed.exe", "\"quoted\""), runtime.shellRequests[0]);
    EXPECT_EQ(toolkit.control(button(1)).caption, "Report") << "the caption stays as it was made";
}

TEST_F(LauncherTest, TheWindowsDirectoryIsNeverRubbish) {
    const std::string longDirectory = "C:\\" + std::string(247, 'w');  // 250 characters
    const struct {
        const char* name;
        std::string directory;
        bool fails;
        std::string expected;
        // The buffer must also hold the zero byte: 199 characters fill 200 bytes, 200 characters
        // need a second buffer of 201. When the call fails there is no second try, and the launch
        // goes ahead with an empty directory.
        std::vector<std::size_t> bufferSizes;
    } cases[] = {
        {"ordinary", "C:\\windows", false, "C:\\windows", {200}},
        {"199 characters fit", std::string(199, 'd'), false, std::string(199, 'd'), {200}},
        {"200 characters need a second try", std::string(200, 'd'), false, std::string(200, 'd'), {200, 201}},
        {"250 characters", longDirectory, false, longDirectory, {200, 251}},
        {"the call fails", "C:\\windows", true, "", {200}},
    };
    writeList(kList);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The runtime lives through the whole loop, so both settings are written and both records
        // emptied for each case.
        runtime.windowsDirectory = c.directory;
        runtime.windowsDirectoryFails = c.fails;
        runtime.shellRequests.clear();
        runtime.directoryBufferSizes.clear();
        freshToolkit();
        ASSERT_EQ(run([&](doubles::RecordingToolkit& gui) { gui.click(button(1)); }), 0);
        ASSERT_EQ(runtime.shellRequests.size(), 1u);
        expectSame(expectedRequest("C:\\Docs\\report.txt", "", c.expected), runtime.shellRequests[0]);
        EXPECT_EQ(runtime.directoryBufferSizes, c.bufferSizes);
        EXPECT_EQ(runtime.blocksInUse(), 0u);
    }
}

TEST_F(LauncherTest, ALaunchWithoutMemoryIsSkippedAndGivesBackWhatItGot) {
    writeList(kList);
    // The n-th block of a launch: 1 the directory buffer, 2 to 5 the copies of verb, file, parameters, directory.
    for (int failing = 1; failing <= 5; ++failing) {
        SCOPED_TRACE("block " + std::to_string(failing) + " cannot be had");
        runtime.shellRequests.clear();
        freshToolkit();
        ASSERT_EQ(run([&](doubles::RecordingToolkit& gui) {
                      // Set after start-up, so the count begins with the first block of this
                      // click. The failure happens once, so the second click succeeds.
                      runtime.failAllocation = failing;
                      gui.click(button(2));
                      // A missing block stops the launch before the shell is asked, even when it
                      // is the directory buffer; that differs from a failing directory call, which
                      // only empties the directory.
                      EXPECT_TRUE(runtime.shellRequests.empty());
                      // With failing = 4, the copies of verb and file are already held and have to
                      // be given back.
                      EXPECT_EQ(runtime.blocksInUse(), 0u);
                      gui.click(button(2));  // memory is back: the next click works as before
                  }),
                  0);
        ASSERT_EQ(runtime.shellRequests.size(), 1u);
        expectSame(expectedRequest("C:\\Tools\\editor.exe", "\"C:\\Docs\\notes one.txt\" -x"),
                   runtime.shellRequests[0]);
    }
}

}  // namespace
