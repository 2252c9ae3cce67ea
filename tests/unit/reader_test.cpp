// The hotlist reader on the run-time double: the numbers, the entries and fillers it leaves behind, the lines it
// skips or ignores, the end of the file in all its forms, and the error box when the list cannot be opened.
#include <algorithm>
#include <cstdint>
#include <sstream>

#include "launcher_fixture.h"

namespace {

using namespace std::string_literals;  // lists with NUL bytes in them

// The order of the three texts is the order of an entry's three places in hotlistEntries.
struct Entry {
    std::string caption, target, parameters;
};

// Entries "Entry i" opening "C:\target i.exe", without parameters, numbered from 1.
std::vector<Entry> numbered(int n) {
    std::vector<Entry> list;
    for (int i = 1; i <= n; ++i)
        list.push_back({"Entry " + std::to_string(i), "C:\\target " + std::to_string(i) + ".exe", ""});
    return list;
}

// A list at top 10, left 20 with the entries of numbered(n) and an end mark.
std::string numberedList(int n) {
    std::string list = lines({"10", "20"});
    for (const Entry& entry : numbered(n)) list += lines({entry.caption, entry.target});
    return list + "^\r\n";
}

// The places the reader is to leave: the file's entries, then fillers up to the given number of entries.
std::vector<std::string> placesOf(const std::vector<Entry>& file, std::size_t entries) {
    // The number of entries includes those of the file. With 1 entry in the file and 22 asked for,
    // the result is 3 + 21 * 3 = 66 places; with 25 and 25 the loop adds nothing.
    std::vector<std::string> places;
    for (const Entry& entry : file) places.insert(places.end(), {entry.caption, entry.target, entry.parameters});
    while (places.size() < 3 * entries)
        places.insert(places.end(), {launcher::kFillerCaption, launcher::kFillerTarget, ""});
    return places;
}

// Compares place by place and shows the first places that differ, with their texts escaped.
::testing::AssertionResult samePlaces(const std::vector<std::string>& expected, const std::vector<std::string>& actual) {
    if (expected == actual) return ::testing::AssertionSuccess();
    std::ostringstream out;
    out << "expected " << expected.size() << " places, got " << actual.size() << "\n";
    // At most six differing places are printed, so that a shift by one place does not list
    // everything after it.
    int shown = 0;
    for (std::size_t i = 0; i < std::max(expected.size(), actual.size()) && shown < 6; ++i) {
        // PrintToString shows CR and NUL bytes as escapes, which would be invisible or garbled in
        // the output otherwise.
        const std::string want = i < expected.size() ? ::testing::PrintToString(expected[i]) : "(none)";
        const std::string got = i < actual.size() ? ::testing::PrintToString(actual[i]) : "(none)";
        if (want == got) continue;
        out << "  place " << i + 1 << ": expected " << want << ", got " << got << "\n";
        ++shown;
    }
    return ::testing::AssertionFailure() << out.str();
}

// Calls the reader once as start-up would, on an empty list, and checks that it closed the file again.
class ReaderTest : public LauncherTest {
protected:
    void SetUp() override {
        LauncherTest::SetUp();
        // The reader works on globals that start-up would set. They outlive a test, so rt must
        // point to this test's runtime and the entries of an earlier test must go.
        launcher::rt = &runtime;
        launcher::installDir = launcher::kInstallDir;
        launcher::hotlistEntries.clear();
    }

    void readList(const std::string& bytes) {
        writeList(bytes);
        // A reading appends, so the entries of the previous case have to be removed first.
        launcher::hotlistEntries.clear();
        readAgain();
    }

    // One more reading of the list as it stands, into the list as it stands.
    void readAgain() {
        // The log grows over several readings in one test, so the closes are counted before and
        // after.
        const auto closes = std::count(runtime.log.begin(), runtime.log.end(), "close_file");
        try {
            launcher::readHotlist();
        } catch (const doubles::ProgramEnded& ended) {
            ADD_FAILURE() << "the reading ended the program with status " << ended.status;
            return;
        }
        EXPECT_EQ(runtime.openFiles(), 0) << "the list is still open after the reading";
        EXPECT_EQ(std::count(runtime.log.begin(), runtime.log.end(), "close_file"), closes + 1)
            << "a reading closes the list exactly once";
        EXPECT_EQ(launcher::listPath, kListPath);
        // front() is evaluated only when a box exists, as the message is built on failure alone.
        EXPECT_TRUE(runtime.boxes.empty()) << "a box with the message " << runtime.boxes.front().message;
    }
};

// The line with the hyphen, the empty one and the one led by a blank are skipped, even between or
// around the two numbers. "Old entry" stands behind the end mark and must not appear.
const std::vector<std::string> kWorkedExample = {
    "- launcher entries",  "120", "", "40", " My notes", "Report", "C:\\Docs\\report.txt", "Editor",
    "C:\\Tools\\editor.exe", "\"C:\\Docs\\notes one.txt\"", "^", "Old entry"};

TEST_F(ReaderTest, TheWorkedExampleWithEitherLineEnd) {
    for (const std::string end : {"\r\n", "\n"}) {
        SCOPED_TRACE("line end " + ::testing::PrintToString(end));
        std::string bytes;
        for (const std::string& line : kWorkedExample) bytes += line + end;
        // Emptied for the second line end, so that the exact log checked at the end of the loop
        // holds one reading.
        runtime.log.clear();
        readList(bytes);

        EXPECT_EQ(launcher::winTop, 120);
        EXPECT_EQ(launcher::winLeft, 40);
        // 65 plus 30 for each entry of the file, here 65 + 2 * 30; the fillers do not count.
        EXPECT_EQ(launcher::winHeight, 125);
        // "Editor" follows the target of Report without a leading quote, so it is the next caption
        // and Report gets empty parameters.
        std::vector<std::string> expected = {"Report", "C:\\Docs\\report.txt", "",
                                             "Editor", "C:\\Tools\\editor.exe", "\"C:\\Docs\\notes one.txt\""};
        for (int filler = 3; filler <= 22; ++filler)
            expected.insert(expected.end(), {"Blank", launcher::kFillerTarget, ""});
        ASSERT_EQ(launcher::hotlistEntries.size(), 66u);
        EXPECT_TRUE(samePlaces(expected, launcher::hotlistEntries));
        // Entry 22 begins at place 21 * 3 + 1 = 64.
        EXPECT_EQ(launcher::place(64), "Blank");
        EXPECT_EQ(launcher::place(66), "");
        EXPECT_EQ(runtime.log, (std::vector<std::string>{"open " + kListPath + " r", "close_file"}));
    }
}

TEST_F(ReaderTest, ListsOfEveryShape) {
    const std::string at = lines({"10", "20"});  // the two numbers, for cases about the entries
    // Holds a full entry with parameters, a second end mark, NUL and high bytes, a long line and
    // Ctrl-Z; none of it may reach the entries or the height.
    const std::string afterEndMark = "^ and the rest of the line\r\nB\r\nC:\\b.exe\r\n\"-b\"\r\n^\r\n\r\r\r\n\0\xff\r\n"s +
                                     std::string(5000, '7') + "\r\n\x1a\"\r";
    const struct {
        const char* name;
        std::string bytes;
        // A number line is worked out as value * 10 + (code - 48), without a check for digits. "12
        // " gives 12 * 10 + (32 - 48) = 104, and "^5" gives 46 * 10 + 5 = 465. At the end of the
        // file the reader is handed an end mark, whose caret counts 94 - 48 = 46, which is why
        // missing numbers come out as 46.
        int top, left, height;
        // 22 or more: a short list is filled up, a longer one is not cut, so 25 entries give 75
        // places.
        std::size_t entries;       // in hotlistEntries after the reading
        // An entry needs its target: a caption followed by the end mark or by the end of the file
        // is left out, and the height does not count it.
        std::vector<Entry> file;   // the file's entries; fillers follow them
    } cases[] = {
        {"an empty file", "", 46, 46, 65, 22, {}},
        {"only skipped lines", "- comment\r\n leading blank\r\n\r\n\n-\r\n \n\r\n", 46, 46, 65, 22, {}},
        {"the two numbers only", "120\r\n40\r\n", 120, 40, 65, 22, {}},
        {"one number only", "120\r\n", 120, 46, 65, 22, {}},
        {"one number only, without line end", "7", 7, 46, 65, 22, {}},
        {"a caret at both number positions", "^\r\n^\r\nCap\r\nC:\\t.exe\r\n^\r\n", 46, 46, 95, 22,
         {{"Cap", "C:\\t.exe", ""}}},
        {"a caret line with more at a number position", "^5\r\n7\r\nCap\r\nC:\\t.exe\r\n", 465, 7, 95, 22,
         {{"Cap", "C:\\t.exe", ""}}},
        {"the end mark right after the numbers", at + "^\r\nCap\r\nC:\\t.exe\r\n", 10, 20, 65, 22, {}},
        {"a trailing blank on a number", "12 \r\n12\r\n", 104, 12, 65, 22, {}},
        {"number lines led by a blank or a hyphen are skipped", " 5\r\n-7\r\n30\r\n 8\r\n-\r\n\r\n40\r\n", 30, 40,
         65, 22, {}},
        {"a slash alone and 1/2", "/\r\n1/2\r\n", -1, 92, 65, 22, {}},
        {"5- and a zero", "5-\r\n0\r\n", 47, 0, 65, 22, {}},
        {"a TAB at number positions", "\t5\r\n\t\r\n", -385, -39, 65, 22, {}},
        {"letters at number positions", "A\r\na\r\n", 17, 49, 65, 22, {}},
        {"2147483647 and the next value", "2147483647\r\n2147483648\r\n", 2147483647, INT32_MIN, 65, 22, {}},
        {"2^32 - 1 and 2^32", "4294967295\r\n4294967296\r\n", -1, 0, 65, 22, {}},
        {"2^32 + 1 and the top of the 31-bit range", "4294967297\r\n1073741823\r\n", 1, 1073741823, 65, 22, {}},
        {"the bottom of the 31-bit range and 2^31 + 1", ".926258176\r\n2147483649\r\n", -1073741824, -2147483647,
         65, 22, {}},
        {"eleven characters either side of zero", "10000000000\r\n/0000000000\r\n", 1410065408, -1410065408, 65, 22,
         {}},
        {"a first caption followed by the end mark makes no entry", at + "Lonely\r\n^\r\nC:\\a.exe\r\n", 10, 20,
         65, 22, {}},
        {"a first caption at the end of the file makes no entry", at + "Lonely", 10, 20, 65, 22, {}},
        {"a caption followed by the end mark makes no entry", at + "A\r\nC:\\a.exe\r\nLonely\r\n^\r\n", 10, 20, 95,
         22, {{"A", "C:\\a.exe", ""}}},
        {"a caption at the end of the file makes no entry", at + "A\r\nC:\\a.exe\r\nLonely\r\n", 10, 20, 95, 22,
         {{"A", "C:\\a.exe", ""}}},
        {"a caption without line end at the end of the file makes no entry", at + "A\r\nC:\\a.exe\r\nL", 10, 20, 95,
         22, {{"A", "C:\\a.exe", ""}}},
        {"an entry followed by the end mark gets empty parameters",
         at + "A\r\nC:\\a.exe\r\n^ \"not parameters\"\r\n\"after\"\r\n", 10, 20, 95, 22, {{"A", "C:\\a.exe", ""}}},
        {"parameters keep their quotes and trailing blanks", at + "A\r\nC:\\a.exe\r\n\"one two\" x \r\nB\r\nC:\\b.exe\r\n",
         10, 20, 125, 22, {{"A", "C:\\a.exe", "\"one two\" x "}, {"B", "C:\\b.exe", ""}}},
        {"a quote-led caption", at + "\"Quoted\" caption\r\nC:\\q.exe\r\n", 10, 20, 95, 22,
         {{"\"Quoted\" caption", "C:\\q.exe", ""}}},
        {"a quote-led caption right after parameters", at + "A\r\nC:\\a.exe\r\n\"p\"\r\n\"B\"\r\nC:\\b.exe\r\n^\r\n", 10,
         20, 125, 22, {{"A", "C:\\a.exe", "\"p\""}, {"\"B\"", "C:\\b.exe", ""}}},
        {"a quote-led target", at + "A\r\n\"C:\\My files\\a.exe\"\r\n\"-x\"\r\n", 10, 20, 95, 22,
         {{"A", "\"C:\\My files\\a.exe\"", "\"-x\""}}},
        {"a last target without line end is kept whole", at + "Editor\r\nC:\\Tools\\editor.exe", 10, 20, 95, 22,
         {{"Editor", "C:\\Tools\\editor.exe", ""}}},
        {"a last line of one character", at + "Cap\r\nX", 10, 20, 95, 22, {{"Cap", "X", ""}}},
        {"a last parameters line of one quote", at + "Cap\r\nT\r\n\"", 10, 20, 95, 22, {{"Cap", "T", "\""}}},
        {"lone carriage returns inside lines are removed", "1\r2\r\n4\r0\r\nRe\rport\r\nC:\\r\r.txt\r\n", 12, 40, 95,
         22, {{"Report", "C:\\r.txt", ""}}},
        {"a TAB-led line is significant and keeps its TAB", at + "\tIndented\r\n\tC:\\t.exe\r\n", 10, 20, 95, 22,
         {{"\tIndented", "\tC:\\t.exe", ""}}},
        {"a carriage return after a dropped one stays", at + "a\r\rb\r\r\nC:\\x.exe\r\n", 10, 20, 95, 22,
         {{"a\rb\r", "C:\\x.exe", ""}}},
        {"a line of CR CR LF is a caption of one CR", at + "\r\r\nC:\\x.exe\r\n", 10, 20, 95, 22,
         {{"\r", "C:\\x.exe", ""}}},
        {"skipped lines inside an entry", at + "Cap\r\n\r\n- note\r\n C:\\not this\r\nC:\\t.exe\r\n\r\n-\r\n\"-p\"\r\n",
         10, 20, 95, 22, {{"Cap", "C:\\t.exe", "\"-p\""}}},
        {"texts keep high bytes and NUL bytes", at + "Caf\xe9  \r\nC:\\a\0b.exe\r\n"s, 10, 20, 95, 22,
         {{"Caf\xe9  ", "C:\\a\0b.exe"s, ""}}},
        {"21 entries: one filler", numberedList(21), 10, 20, 695, 22, numbered(21)},
        {"22 entries: no filler", numberedList(22), 10, 20, 725, 22, numbered(22)},
        {"25 entries: all kept, no filler", numberedList(25), 10, 20, 815, 25, numbered(25)},
        {"lines after the end mark change nothing", at + "A\r\nC:\\a.exe\r\n" + afterEndMark, 10, 20, 95, 22,
         {{"A", "C:\\a.exe", ""}}},
        {"Ctrl-Z in the middle of a target", at + "Cap\r\nC:\\t\x1a.exe\r\n\"p\"\r\nB\r\nC:\\b.exe\r\n", 10, 20, 95,
         22, {{"Cap", "C:\\t", ""}}},
        {"Ctrl-Z at the start of a line", at + "Cap\r\nC:\\t.exe\r\n\x1a\"p\"\r\nB\r\nC:\\b.exe\r\n", 10, 20, 95, 22,
         {{"Cap", "C:\\t.exe", ""}}},
        {"Ctrl-Z in a number line", "1\x1a" "2\r\n30\r\nCap\r\nC:\\t.exe\r\n", 1, 46, 65, 22, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        readList(c.bytes);
        EXPECT_EQ(launcher::winTop, c.top);
        EXPECT_EQ(launcher::winLeft, c.left);
        EXPECT_EQ(launcher::winHeight, c.height);
        EXPECT_EQ(launcher::hotlistEntries.size(), 3 * c.entries);
        EXPECT_TRUE(samePlaces(placesOf(c.file, c.entries), launcher::hotlistEntries));
    }
}

// The significant lines one by one, with their line ends, and the end mark again and again at the end.
TEST_F(ReaderTest, SignificantLinesOneByOne) {
    // The lines "- x", "", " " and "-" are skipped. A line with a TAB is not, and the mark in the
    // middle does not stop nextListLine, so ending at it is left to the caller.
    writeList("- x\r\n12\r\n\r\n \r\nA\rB\r\n\t\r\n^ mark\n\"q\"\r\n-\nlast");
    // readHotlist is not called here, so the test opens and closes the file itself.
    launcher::listFile = runtime.open(kListPath, "r");
    ASSERT_NE(launcher::listFile, runtime::kNoFile);
    std::vector<std::string> got;
    // Six significant lines, then three calls past the end, each of which gives an end mark with
    // an LF although the file has none there.
    for (int call = 0; call < 9; ++call) got.push_back(launcher::nextListLine());
    runtime.close_file(launcher::listFile);
    EXPECT_EQ(got, (std::vector<std::string>{"12\n", "AB\n", "\t\n", "^ mark\n", "\"q\"\n", "last", "^\n", "^\n",
                                             "^\n"}));
}

// The characters of a number line, each weighing its code minus 48.
TEST_F(ReaderTest, NumberLines) {
    // "1/2" is (1 * 10 - 1) * 10 + 2 = 92, since the slash has code 47. "\xff" counts 255 - 48 =
    // 207, so characters are taken as unsigned. A line end adds nothing, and an empty line is 0.
    // Values past 32 bits wrap: 2147483648 becomes INT32_MIN.
    const struct {
        std::string line;
        int value;
    } cases[] = {
        {"120\n", 120},        {"120", 120},     {"^\n", 46},       {"12 \n", 104},      {"1/2", 92},
        {"5-", 47},            {"", 0},          {"\n", 0},         {" ", -16},          {"\t", -39},
        {"/", -1},             {"A", 17},        {"a", 49},         {"\xff", 207},       {"\0"s, -48},
        {"007\n", 7},          {"1\n", 1},       {"2147483647", 2147483647},             {"2147483648\n", INT32_MIN},
        {"4294967295", -1},    {"4294967296\n", 0},                 {".926258176", -1073741824},
        {"10000000000", 1410065408},             {"/0000000000\n", -1410065408},
        {"99999999999999999999", 1661992959},
    };
    for (const auto& c : cases)
        EXPECT_EQ(launcher::parseNumber(c.line), c.value) << "line " << ::testing::PrintToString(c.line);
}

// The value of a line of characters as the number rule gives it modulo 2^32, worked from the first character.
std::int32_t wrapped(const std::string& text) {
    // Unsigned, because signed overflow is undefined in C++ while unsigned arithmetic wraps.
    std::uint32_t value = 0;
    // A code below 48 wraps too and comes out right in the end: a single blank gives 2^32 - 16,
    // which the cast turns into -16.
    for (const unsigned char c : text) value = value * 10u + (static_cast<std::uint32_t>(c) - 48u);
    return static_cast<std::int32_t>(value);
}

TEST_F(ReaderTest, HugeLinesReadWithoutLimit) {
    std::string digits(1'000'000, '0');
    // Repeats 3074185296, so all ten digits occur; working out the expected value is left to
    // wrapped().
    for (std::size_t i = 0; i < digits.size(); ++i) digits[i] = static_cast<char>('0' + (i * 7 + 3) % 10);
    std::string mixed(1'000'003, ' ');
    const std::string alphabet = "9/A a^\t0#~\xff";
    // The alphabet has no LF, CR or Ctrl-Z, which would split, shorten or end the line; it does
    // have characters below 48, whose weights are negative.
    for (std::size_t i = 0; i < mixed.size(); ++i) mixed[i] = alphabet[(i * 5 + i / 3) % alphabet.size()];
    mixed[0] = '8';  // not a skipped line
    const std::string caption(300'000, 'x');

    readList(digits + "\r\n" + mixed + "\n" + caption + "\r\nC:\\t.exe\r\n");
    EXPECT_EQ(launcher::winTop, wrapped(digits));
    EXPECT_EQ(launcher::winLeft, wrapped(mixed));
    EXPECT_EQ(launcher::winHeight, 95);
    // Stops here if places are missing, since place(1) and place(2) are read next.
    ASSERT_EQ(launcher::hotlistEntries.size(), 66u);
    const std::string& read = launcher::place(1);
    EXPECT_EQ(read.size(), caption.size());
    // EXPECT_TRUE instead of EXPECT_EQ, so that a failure prints the first differing position and
    // not two texts of 300,000 characters.
    EXPECT_TRUE(read == caption) << "the long caption differs from place "
                                 << std::mismatch(read.begin(), read.end(), caption.begin(), caption.end()).first -
                                            read.begin() + 1;
    EXPECT_EQ(launcher::place(2), "C:\\t.exe");
}

TEST_F(ReaderTest, AReadingAppendsBehindWhatTheListHolds) {
    const std::vector<std::string> before = {"Old", "C:\\old.exe", "\"-o\"", "Older", "C:\\older.exe", ""};
    // Two entries, six places, that the reading has to leave alone in front.
    launcher::hotlistEntries = before;
    writeList(lines({"5", "6", "A", "C:\\a.exe", "^"}));
    readAgain();
    std::vector<std::string> expected = before;
    // The fillers make up 22 entries for this reading alone; the two old entries do not count
    // toward them. Together that makes 6 + 66 = 72 places.
    const std::vector<std::string> first = placesOf({{"A", "C:\\a.exe", ""}}, 22);
    expected.insert(expected.end(), first.begin(), first.end());
    EXPECT_TRUE(samePlaces(expected, launcher::hotlistEntries));
    // The height, too, counts only the entry just read: 65 + 30 = 95.
    EXPECT_EQ((std::vector<int>{launcher::winTop, launcher::winLeft, launcher::winHeight}),
              (std::vector<int>{5, 6, 95}));

    // A second reading of a changed list starts again at its first line and overwrites the numbers.
    writeList(numberedList(23));
    readAgain();
    // 23 entries are above 22, so no filler follows; the height is 65 + 23 * 30 = 755.
    const std::vector<std::string> second = placesOf(numbered(23), 23);
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_TRUE(samePlaces(expected, launcher::hotlistEntries));
    EXPECT_EQ((std::vector<int>{launcher::winTop, launcher::winLeft, launcher::winHeight}),
              (std::vector<int>{10, 20, 755}));
}

TEST_F(ReaderTest, TheListIsReadFromTheInstallFolder) {
    const std::string elsewhere = "D:\\Lists\\";
    runtime.mapFile(elsewhere + "hotlist1.txt", listFile());
    // The usual path now leads to a host file that does not exist, so a reading that ignored
    // installDir would end the program instead of passing by chance.
    runtime.mapFile(kListPath, listFile().string() + ".missing");
    // The file name is put straight behind the folder, so the folder has to end in a backslash.
    launcher::installDir = elsewhere;
    writeList(lines({"1", "2", "A", "C:\\a.exe"}));
    try {
        launcher::readHotlist();
    } catch (const doubles::ProgramEnded& ended) {
        FAIL() << "the reading ended the program with status " << ended.status;
    }
    EXPECT_EQ(launcher::listPath, "D:\\Lists\\hotlist1.txt");
    EXPECT_EQ(runtime.log.front(), "open D:\\Lists\\hotlist1.txt r");
    EXPECT_EQ((std::vector<int>{launcher::winTop, launcher::winLeft, launcher::winHeight}),
              (std::vector<int>{1, 2, 95}));
    EXPECT_EQ(runtime.openFiles(), 0);
}

TEST_F(ReaderTest, AMissingListShowsOneBoxAndStops) {
    // Nothing written: the mapped host file does not exist.
    launcher::listPath = "before";
    // Known values in the numbers and the entries, so that a write made before the failure shows
    // up in the checks below.
    launcher::winTop = 11;
    launcher::winLeft = 12;
    launcher::winHeight = 13;
    launcher::hotlistEntries = {"Old", "C:\\old.exe", ""};

    std::optional<doubles::ProgramEnded> ended;
    try {
        launcher::readHotlist();
    } catch (const doubles::ProgramEnded& caught) {
        ended = caught;
    }
    ASSERT_TRUE(ended) << "the reading came back without a list";
    EXPECT_EQ(ended->status, 1);
    EXPECT_TRUE(ended->atOnce) << "the process is to end at once, through stop_program";

    ASSERT_EQ(runtime.boxes.size(), 1u);
    EXPECT_EQ(runtime.boxes[0].message, "Read File Error");
    EXPECT_EQ(runtime.boxes[0].title, "Unable to open the file hotlist1.txt");
    EXPECT_EQ(runtime.boxes[0].style, 0x2010);
    // No close_file: the open gave no file, so there is nothing to close.
    EXPECT_EQ(runtime.log,
              (std::vector<std::string>{"open " + kListPath + " r", "show_message_box", "stop_program 1"}));
    EXPECT_EQ(runtime.openFiles(), 0);

    // The path is set before the open and so changes even when the open fails; numbers and entries
    // stay as they were.
    EXPECT_EQ(launcher::listPath, kListPath);
    EXPECT_EQ((std::vector<int>{launcher::winTop, launcher::winLeft, launcher::winHeight}),
              (std::vector<int>{11, 12, 13}));
    EXPECT_EQ(launcher::hotlistEntries, (std::vector<std::string>{"Old", "C:\\old.exe", ""}));
}

}  // namespace
