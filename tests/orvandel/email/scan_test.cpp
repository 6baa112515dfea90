// The scan every e-mail job shares: the line reader, the marker, tag lines, unpacking,
// gathering a folder's files, and the counters as the results dialog shows them.
#include "email/email.h"
#include "email/line_reader.h"
#include "support/mail_folder_test.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace orvandel;
using namespace emailtest;

namespace {

// Tests the steps the jobs are built from, one by one and then inside whole jobs. LineReader turns
// a file's bytes into lines; a LineSource passes them to FindOrderStart, which stops at the
// marker, and ScanTags goes on from there and gives a callback the tags with their unpacked
// values. The order matters, since both draw on one read position. The later tests run ReplyRun
// and DecodeRun and look for the same rules in their return values, counters and messages.
std::vector<std::string> ReadAllLines(const std::filesystem::path& path) {
    LineReader r;
    EXPECT_TRUE(r.Open(path));
    std::vector<std::string> lines;
    std::string line;
    while (r.ReadLine(line)) lines.push_back(line);
    return lines;
}

using Tags = std::vector<std::pair<std::string, std::string>>;

// Every tag line the scan gives after the marker, unpacked.
Tags ScanFile(const std::string& path) {
    LineReader r;
    EXPECT_TRUE(r.Open(path));
    // The lambda holds the reader by reference, so FindOrderStart and ScanTags share its position
    // and the tag scan begins on the line after the marker.
    const LineSource next = [&r](std::string& line) { return r.ReadLine(line); };
    EXPECT_TRUE(FindOrderStart(next));
    Tags got;
    // Next is returned for whatever tag comes, <CCLR> included, so the callback itself does not
    // end the scan and the tests see the tags that follow.
    ScanTags(next, [&got](const std::string& name, const std::string& value) {
        got.emplace_back(name, value);
        return ScanStep::Next;
    });
    return got;
}

using ScanTest = emailtest::MailFolderTest;

}  // namespace

TEST(HexDecode, UnpacksDigitPairs) {
    // A pair is high digit times 16 plus low digit, and a character that is no digit counts as 0
    // instead of stopping the work: "4a" gives 4 * 16 + 0 = 0x40, "G1" gives 0 * 16 + 1 = 1. The
    // "0000" case builds its string by count, because a plain literal would end at the first NUL.
    const struct { std::string_view in; std::string out; } cases[] = {
        {"4F4B", "OK"},
        {"4a", "\x40"},           // lower-case letters count as 0
        {"4F4", "O"},             // an odd last digit is dropped
        {"", ""},
        {"7", ""},
        {"0D0A", "\r\n"},
        {"E9", "\xE9"},
        {"FFFF", "\xFF\xFF"},
        {"G1Z2", std::string("\x01\x02", 2)},  // any other character is 0
        {"0000", std::string(2, '\0')},
        {"57494E3358", "WIN3X"},
    };
    for (const auto& c : cases) EXPECT_EQ(HexDecode(c.in), c.out) << c.in;
}

TEST(PadCounter, RightAlignsInSevenPlaces) {
    EXPECT_EQ(PadCounter(0), "      0");
    EXPECT_EQ(PadCounter(12), "     12");
    // The largest 16-bit count and one beyond it: a larger counter is written out in full and does
    // not wrap round.
    EXPECT_EQ(PadCounter(65535), "  65535");
    EXPECT_EQ(PadCounter(70000), "  70000");
    EXPECT_EQ(PadCounter(123456789), "123456789");  // wider than seven places: whole
}

TEST(MatchesTxtPattern, ExtensionInAnyCase) {
    // The last four characters decide. Nothing needs to stand before the dot, but a space after
    // the extension spoils the match.
    const struct { const char* name; bool match; } cases[] = {
        {"order.txt", true}, {"ORDER.TXT", true}, {"a.TxT", true}, {".txt", true},
        {"order.txt.bak", false}, {"order.tx", false}, {"ordertxt", false}, {"txt", false},
        {"order.text", false}, {"a.txt ", false},
    };
    for (const auto& c : cases) EXPECT_EQ(MatchesTxtPattern(c.name), c.match) << c.name;
}

class LineReaderTest : public testsupport::IsolatedTest {};

// CR LF is one line end in that order alone; LF CR and CR CR LF are two ends with an empty line
// between them. An end at the close of the file does not start another line, so "a\r\nb\r\n" is
// two lines and an empty file has none. Past 255 characters the rest of a line is thrown away up
// to its end, so the next line is not affected.
TEST_F(LineReaderTest, LineEndsCapacityAndCtrlZ) {
    const std::string longLine(300, 'x');
    // The literals are split after \x1A because a hex escape takes in all the hex digits that
    // follow, and the c or b would become part of it. The NUL case gives its length, 5, or the
    // text would end after the a.
    const struct { std::string name; std::string bytes; std::vector<std::string> lines; } cases[] = {
        {"CR LF", "a\r\nb\r\n", {"a", "b"}},
        {"lone CR", "a\rb\r", {"a", "b"}},
        {"lone LF", "a\nb\n", {"a", "b"}},
        {"mixed", "a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        {"LF CR is two ends", "a\n\rb", {"a", "", "b"}},
        {"CR CR LF", "a\r\r\nb", {"a", "", "b"}},
        {"empty lines", "\r\n\r\n", {"", ""}},
        {"no final line end", "a\r\nlast", {"a", "last"}},
        {"empty file", "", {}},
        {"Ctrl+Z ends the file", "a\r\nb\x1A" "c\r\nd\r\n", {"a", "b"}},
        {"Ctrl+Z at a line start", "a\r\n\x1A" "b\r\n", {"a"}},
        {"300 characters", longLine + "\r\nnext\r\n", {std::string(255, 'x'), "next"}},
        {"255 exactly", std::string(255, 'y') + "\n", {std::string(255, 'y')}},
        {"NUL bytes kept", std::string("a\0b\r\n", 5), {std::string("a\0b", 3)}},
    };
    for (const auto& c : cases) {
        const auto path = env_.Home() / "f.txt";
        WriteFileBytes(path, c.bytes);
        EXPECT_EQ(ReadAllLines(path), c.lines) << c.name;
    }
}

TEST_F(LineReaderTest, LongLineAcrossBufferBoundaries) {
    // Lines that straddle the reader's buffer come back whole and in order.
    std::string bytes;
    std::vector<std::string> expected;
    for (int i = 0; i < 2000; ++i) {
        // Lengths run from 0 to 299, so line ends fall at ever different places in the buffer, and
        // the letter changes from line to line so that a lost or swapped line shows.
        std::string line(static_cast<size_t>(i % 300), static_cast<char>('a' + i % 26));
        // An empty line comes up where i is a multiple of 300, hence with CR LF. The line before
        // it ends in a lone CR, giving CR CR LF, which is two ends. With a bare LF there, the two
        // would be read as one end and the lines would no longer match.
        bytes += line + (i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "\r");
        // The same cut the reader makes, here for the lengths 256 to 299.
        if (line.size() > 255) line.resize(255);
        expected.push_back(line);
    }
    WriteFileBytes(env_.Home() / "big.txt", bytes);
    EXPECT_EQ(ReadAllLines(env_.Home() / "big.txt"), expected);
}

TEST_F(LineReaderTest, FoldersAndMissingFilesDoNotOpen) {
    LineReader r;
    // Linux lets a folder be opened for reading and fails at the read, so Open has to turn it down
    // itself.
    EXPECT_FALSE(r.Open(env_.Home()));
    EXPECT_FALSE(r.Open(env_.Home() / "missing.txt"));
    std::string line;
    // No file is open after the two refusals; reading then answers false, as at the end of a file.
    EXPECT_FALSE(r.ReadLine(line));
}

TEST_F(ScanTest, MarkerMustOpenTheLineInUpperCase) {
    const std::string tags = "<NAMA>4164610D0A<CCLR>\r\n";
    // With Ctrl+Z right after the marker the file ends there: the marker line is still whole, so
    // the file counts as an order although none of its tags are read.
    const struct { const char* marker; bool order; } cases[] = {
        {"<QVOF>", true}, {"<QVOF> and more text", true}, {"<QVOF>\x1A", true},
        {" <QVOF>", false}, {"<qvof>", false}, {"<QVOF", false}, {"x<QVOF>", false},
    };
    for (const auto& c : cases) {
        const std::string path = Put("o.txt", std::string("Hello\r\n") + c.marker + "\r\n" + tags);
        // A new job for each case starts the count at 0, so it can be compared with 1 or 0.
        ReplyRun job(ui_, settings_, path, false);
        job.ReadOrderTags(path);
        EXPECT_EQ(job.EmailFiles(), c.order ? 1 : 0) << c.marker;
    }
}

TEST_F(ScanTest, ScanEndsAtShortTagOrClearAndSkipsOtherLines) {
    // The answer is true when the scan gets as far as <CCLR>. Lines that do not begin with < are
    // passed over, but one that begins with < and is too short for a tag ends the scan: after
    // "<ABC" the <CCLR> below it is not reached. The file counts as an order in either case, since
    // the marker came first.
    const struct { const char* name; std::string body; bool clear; } cases[] = {
        {"text and empty lines between tags",
         "<NAMA>41\r\nsome text\r\n\r\n - - -\r\n<CCLR>\r\n", true},
        {"short tag line ends the scan", "<NAMA>41\r\n<ABC\r\n<CCLR>\r\n", false},
        {"a bare \"<\" ends the scan", "<\r\n<CCLR>\r\n", false},
        {"clear with text after the tag", "<CCLR> Decoded VISA number: 1 X 2\r\n", true},
        {"unknown tags are passed over", "<ZZZZ>00\r\n<PLAT>41\r\n<CCLR>\r\n", true},
        {"lower-case clear tag is another tag", "<cclr>\r\n", false},
        {"no tags at all", "", false},
    };
    for (const auto& c : cases) {
        const std::string path = Put("o.txt", "<QVOF>\r\n" + c.body);
        ReplyRun job(ui_, settings_, path, false);
        EXPECT_EQ(job.ReadOrderTags(path), c.clear) << c.name;
        EXPECT_EQ(job.EmailFiles(), 1) << c.name;
    }
}

TEST_F(ScanTest, ClearTagOfAnEarlierFileDoesNotCarryOver) {
    Put("a.txt", "<QVOF>\r\n<CCLR>\r\n");
    Put("b.txt", "<QVOF>\r\nno tags here\r\n");
    ReplyRun job(ui_, settings_, dir_.string(), true);
    ASSERT_TRUE(job.GatherFiles());
    std::vector<std::string> files = job.GatheredFiles();
    // A folder lists its entries in no fixed order. Sorting makes sure the file with the clear tag
    // is read first, so an answer kept from it would show in the second.
    std::sort(files.begin(), files.end());
    EXPECT_TRUE(job.ReadOrderTags(files.at(0)));
    EXPECT_FALSE(job.ReadOrderTags(files.at(1)));
}

TEST_F(ScanTest, TagLineSplitsIntoNameAndUnpackedValue) {
    const std::string path = Put("o.txt", "<QVOF>\r\n<NAMA>4F4B\r\n");
    EXPECT_EQ(ScanFile(path), (Tags{{"<NAMA>", "OK"}}));
}

TEST(IsTagContinuation, HexadecimalDigitsAlone) {
    // Upper-case digits alone, and at least one of them. A single space or lower-case letter makes
    // the line ordinary text, which keeps a signature or a greeting from being joined to a value.
    const struct { const char* line; bool continues; } cases[] = {
        {"4F4B", true}, {"0", true}, {"0123456789ABCDEF", true},
        {"", false}, {"4f4b", false}, {"4F 4B", false}, {"4F4B ", false}, {" 4F4B", false},
        {"<NAMA>41", false}, {"Thanks", false}, {"-- ", false}, {"4F4G", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsTagContinuation(c.line), c.continues) << c.line;
}

// Pieces are joined first and unpacked afterwards. "4F4" and "B41" make 4F4B41, which is OKA;
// unpacked one by one they would lose the odd digit and shift the rest. Once a line that is not
// all digits has come, the value is closed, and later digits belong to no tag.
TEST_F(ScanTest, WrappedTagLinesJoinTheirValue) {
    // What the scan reads after the marker, and the tags and unpacked values it gives.
    const std::string address = "12 Mill Road, Unit 4, The Old Granary Buildings, Fairport";
    // The tag and its digits make 120 characters, so a wrap at 72 leaves 66 digits on the first
    // line and 48 on the second.
    const std::string hex = emailtest::Hex(address);  // 114 digits
    // The last case joins 200 and 200 digits but keeps 255. That is 127 pairs of 44, the letter D,
    // and one odd digit that is dropped.
    const struct { const char* name; std::string body; Tags tags; } cases[] = {
        {"one line", "<ADD1>" + hex + "\r\n<CCLR>\r\n", {{"<ADD1>", address}, {"<CCLR>", ""}}},
        {"wrapped at 72",
         emailtest::HardWrapped("<ADD1>" + hex + "\r\n", 72) + "<CITA>4F4B\r\n",
         {{"<ADD1>", address}, {"<CITA>", "OK"}}},
        {"broken into three, LF ends",
         "<ADD1>" + hex.substr(0, 30) + "\n" + hex.substr(30, 40) + "\n" + hex.substr(70) + "\n",
         {{"<ADD1>", address}}},
        {"broken right after the tag", "<NAMA>\r\n4F4B\r\n", {{"<NAMA>", "OK"}}},
        {"broken inside a digit pair", "<NAMA>4F4\r\nB41\r\n", {{"<NAMA>", "OKA"}}},
        {"odd digit at the very end is dropped", "<NAMA>4F\r\n4B4\r\n", {{"<NAMA>", "OK"}}},
        {"an empty line ends the value", "<NAMA>4F\r\n\r\n4B\r\n", {{"<NAMA>", "O"}}},
        {"text ends the value", "<NAMA>4F\r\nThanks\r\n4B\r\n", {{"<NAMA>", "O"}}},
        {"lower-case digits are text", "<NAMA>4F\r\n4b\r\n", {{"<NAMA>", "O"}}},
        {"a tag line after a piece is read next", "<NAMA>4F\r\n4B\r\n<COMP>41\r\n",
         {{"<NAMA>", "OK"}, {"<COMP>", "A"}}},
        {"digits before any tag line are passed over", "4F4B\r\n<NAMA>41\r\n", {{"<NAMA>", "A"}}},
        {"a value stops at 255 digits", "<NAMA>" + std::string(200, '4') + "\r\n" +
                                            std::string(200, '4') + "\r\n",
         {{"<NAMA>", std::string(127, 'D')}}},
    };
    for (const auto& c : cases) {
        const std::string path = Put("o.txt", "<QVOF>\r\n" + c.body);
        EXPECT_EQ(ScanFile(path), c.tags) << c.name;
    }
}

TEST_F(ScanTest, GatherFilesTakesMatchingEntriesOfTheFolder) {
    Put("a.txt", "x");
    Put("B.TXT", "x");
    Put(".hidden.txt", "x");
    Put("c.doc", "x");
    Put("d.txt.bak", "x");
    // The name alone decides at this stage, so a folder called sub.txt is gathered too; it is when
    // a job opens it that it fails.
    std::filesystem::create_directory(dir_ / "sub.txt");
    std::filesystem::create_directory(dir_ / "plain");

    ReplyRun job(ui_, settings_, dir_.string() + "/", true);
    ASSERT_TRUE(job.GatherFiles());
    EXPECT_EQ(job.FilesExamined(), 4);
    std::vector<std::string> names;
    for (const auto& p : job.GatheredFiles()) names.push_back(std::filesystem::path(p).filename());
    // Byte order puts the dot before the letters and upper case before lower case, as the expected
    // list has it.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".hidden.txt", "B.TXT", "a.txt", "sub.txt"}));
    // A single separator between folder and name, also when the folder ended with one.
    for (const auto& p : job.GatheredFiles()) EXPECT_EQ(p.find("//"), std::string::npos) << p;
}

// A folder that is not there is treated like an empty one: false, and no message.
TEST_F(ScanTest, GatherFilesOfEmptyOrMissingFolderIsFalse) {
    ReplyRun empty(ui_, settings_, dir_.string(), true);
    EXPECT_FALSE(empty.GatherFiles());
    EXPECT_EQ(empty.FilesExamined(), 0);
    ReplyRun missing(ui_, settings_, (dir_ / "nowhere").string(), true);
    EXPECT_FALSE(missing.GatherFiles());
    EXPECT_TRUE(ui_.messages.empty());
}

TEST_F(ScanTest, OneFileJobGathersItsFileUntested) {
    ReplyRun job(ui_, settings_, (dir_ / "not-there.txt").string(), false);
    // True although no such file exists: for a single file the name is taken as given, and a job
    // finds out when it opens it.
    ASSERT_TRUE(job.GatherFiles());
    EXPECT_EQ(job.FilesExamined(), 1);
    EXPECT_EQ(job.GatheredFiles(), std::vector<std::string>{(dir_ / "not-there.txt").string()});
}

TEST_F(ScanTest, RootFolderIsSearchedWithOneSeparator) {
    // "/" loses its separator and gets it back before each name: "/name", never "//name".
    ReplyRun job(ui_, settings_, "/", true);
    // What the root folder holds depends on the machine, so the answer is not checked, just the
    // form of the names found.
    job.GatherFiles();
    for (const auto& p : job.GatheredFiles()) EXPECT_NE(p.rfind("//", 0), 0u) << p;
}

TEST_F(ScanTest, ShowResultsPadsTheCountersAndReturnsProcessed) {
    // Twelve files, three of them orders, one of those decoded before.
    for (int i = 0; i < 9; ++i) Put("letter" + std::to_string(i) + ".txt", "Dear publisher\r\n");
    Put("a.txt", OrderForm(Order{}));
    Put("b.txt", OrderForm(Order{}));
    Order free;
    // The free order counts among the three orders but not among the two processed.
    free.free = true;
    Put("c.txt", OrderForm(free));
    DecodeRun job(ui_, settings_, dir_.string(), true);
    job.Decode();
    // Decode leaves the results to its caller: the single entry checked below comes from this
    // call.
    EXPECT_EQ(job.ShowResults(), 2);
    ASSERT_EQ(ui_.results.size(), 1u);
    EXPECT_EQ(ui_.results[0].examined, "     12");
    EXPECT_EQ(ui_.results[0].email, "      3");
    EXPECT_EQ(ui_.results[0].processed, "      2");
}

TEST_F(ScanTest, ReadErrorIsToldNotTakenForTheEnd) {
    // A regular file whose every read fails (EIO): the process's own memory from address 0.
    const std::string path = "/proc/self/mem";
    LineReader r;
    ASSERT_TRUE(r.Open(path));
    std::string line;
    EXPECT_FALSE(r.ReadLine(line));
    // ReadLine says false both at the end and on an error. Failed is what tells the two apart.
    EXPECT_TRUE(r.Failed());

    // The path has no .txt ending, so it is given as a single file, which is taken without a test
    // of its name.
    DecodeRun decode(ui_, settings_, path, false);
    decode.Decode();
    EXPECT_EQ(decode.EmailFiles(), 0);
    EXPECT_TRUE(decode.DecodedFiles().empty());
    ReplyRun reply(ui_, settings_, path, false);
    EXPECT_FALSE(reply.ReadOrderTags(path));
    // One message from each job, and neither takes the unreadable file for an order.
    EXPECT_EQ(ui_.messages, (std::vector<std::string>{"Error reading " + path, "Error reading " + path}));
}
