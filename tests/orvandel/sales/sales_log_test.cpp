// The e-mail log read back into rows: lines of the decode job, lines it did not write, a
// log that grows, and the table's search and order over the rows.
#include "sales/sales_log.h"
#include "email/email.h"
#include "email/sale_line.h"
#include "sales/log_notes.h"
#include "sales/reply_state.h"
#include "sales/sales_table.h"
#include "support/mail_folder_test.h"
#include "support/product_builder.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace orvandel;
using emailtest::Order;
using emailtest::OrderForm;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

namespace {

// The month names stay empty, so this serves numeric patterns alone; a pattern with MMM would find
// no month to match.
DateFormat Format(std::string pattern) { return DateFormat{std::move(pattern), {}, {}}; }

DateReader DayFirst() { return DateReader(Format("dd/MM/yyyy"), 2026); }

// The fields of a row as "kind|date|name|company|address|city|e-mail|phone|fax|code".
std::string Describe(const SalesLog& log, const SaleRow& row) {
    std::string out = row.kind == LineKind::Order ? "order"
                      : row.kind == LineKind::Cut ? "cut"
                                                  : "unreadable";
    // A cut or unreadable row is told by its kind alone; its text is checked through Line() where
    // a test needs it.
    if (row.kind != LineKind::Order) return out;
    out += row.day == kNoDay ? std::string("|no date") : "|" + IsoDate(row.day);
    // Field 0 is the date, already given from row.day in its parsed form, so the loop starts at 1.
    for (std::size_t f = 1; f < kLogFields; ++f)
        out += "|" + std::string(log.Field(row, static_cast<LogField>(f)));
    return out;
}

// Builds a line through SaleLine itself, so that the parser is tried on what that class really
// leaves out when the values grow too long.
std::string LineOf(std::initializer_list<std::pair<const char*, std::string>> tags) {
    SaleLine sale;
    sale.Begin("22/12/2026");
    for (const auto& [tag, value] : tags) sale.Offer(tag, value);
    return sale.Text();
}

class SalesLogTest : public emailtest::MailFolderTest {
protected:
    // The file name is joined on without a separator, so settings_.Data has to end in a slash.
    std::string LogPath() const { return settings_.Data + "emaillog.txt"; }
    std::string NotesPath() const { return settings_.Data + std::string(kLogNotesName); }
    // A fresh DecodeRun for each call stands for a separate job, which matters to the notes: a job
    // records its date format once, so two calls give two date notes.
    void Decode() {
        DecodeRun job(ui_, settings_, dir_.string(), true);
        job.Decode();
    }
    // Writes the old bytes back with the new ones behind them, creating the log if there is none.
    // The earlier part stays the same, so a SalesLog that has read it sees growth and not a new
    // file.
    void Append(const std::string& bytes) {
        const std::string old = std::filesystem::exists(LogPath()) ? ReadFileBytes(LogPath()) : "";
        WriteFileBytes(LogPath(), old + bytes);
    }
};

}  // namespace

TEST_F(SalesLogTest, ReadsTheDecodeJobsLinesAndShowsTheOthersAsUnreadable) {
    Order paid;
    Order free;
    free.free = true;
    free.name = "Bo Tern";
    free.company = "";
    free.email = "bo@tern.example";
    free.productCode = "TT-FREE";
    Put("paid.txt", OrderForm(paid));
    ui_.dateStyle = {"en_GB", "dd/MM/yyyy"};
    Decode();
    // The first order has to go before the second job runs, or that job would find it in the
    // folder and log it again.
    std::filesystem::remove(dir_ / "paid.txt");
    const std::string freePath = Put("free.txt", OrderForm(free));
    ui_.date = "23/12/2026";
    Decode();
    // Another program's line, then a line a killed run cut short.
    Append("Exported by a spreadsheet,with commas\r\n22/12/2026\tCut Off\tCo");

    SalesLog log(LogPath(), DayFirst());
    ASSERT_TRUE(log.Refresh().Ok());
    std::vector<std::string> rows;
    for (const SaleRow& row : log.Rows()) rows.push_back(Describe(log, row));
    EXPECT_EQ(
        rows,
        (std::vector<std::string>{
            "order|2026-12-22|Ada Quill|Quill & Daughters|12 Mill Road, Unit 4|Fairport, NY 14450|"
            "ada@quill.example|555-0199||TT-200",
            "order|2026-12-23|Bo Tern||12 Mill Road, Unit 4|Fairport, NY 14450|bo@tern.example|"
            "555-0199||TT-FREE",
            "unreadable", "cut"}));
    // A cut row keeps its text, although it is not split into fields.
    EXPECT_EQ(log.Line(log.Rows()[3]), "22/12/2026\tCut Off\tCo");

    // Each job noted its date format once and the order file of each line.
    const LogNotes notes = ReadLogNotes(NotesPath());
    ASSERT_EQ(notes.dates.size(), 2u);
    EXPECT_EQ(notes.dates[0].style.pattern, "dd/MM/yyyy");
    // A date note carries the offset of the first line its job wrote, here the log's second line.
    // That is how a reader knows from where on a format holds.
    EXPECT_EQ(notes.dates[1].offset, log.Rows()[1].offset);
    // The note outlives the order file: paid.txt was removed before the second job, and its path
    // is still found.
    EXPECT_EQ(notes.OrderAt(log.Rows()[0].offset), (dir_ / "paid.txt").string());
    EXPECT_EQ(notes.OrderAt(log.Rows()[1].offset), freePath);
    // The line added by hand has no note, and the answer for it is an empty path.
    EXPECT_EQ(notes.OrderAt(log.Rows()[2].offset), "");
}

TEST_F(SalesLogTest, ReplyStateFollowsTheOrderFile) {
    const std::string path = Put("order.txt", OrderForm(Order{}));
    Decode();
    const LogNotes notes = ReadLogNotes(NotesPath());
    ASSERT_EQ(notes.orders.size(), 1u);
    // The state comes from the order file's present content, so the same path gives different
    // answers as the test goes on to change the file.
    EXPECT_EQ(ReadReplyState(notes.orders[0].path), ReplyState::NotWritten);

    settings_.email = (env_.Home() / "reply.txt").string();
    WriteFileBytes(settings_.email, "Thank you.\r\n");
    ReplyRun reply(ui_, settings_, dir_.string(), true);
    // The files have to be gathered before ReplyAll has anything to answer.
    ASSERT_TRUE(reply.GatherFiles());
    reply.ReplyAll();
    EXPECT_EQ(ReadReplyState(path), ReplyState::Written);

    // A file that is no longer an order and a file that is gone both give Unknown, not NotWritten:
    // nothing can be said about a reply.
    WriteFileBytes(path, "a letter about something else\r\n");
    EXPECT_EQ(ReadReplyState(path), ReplyState::Unknown);
    std::filesystem::remove(path);
    EXPECT_EQ(ReadReplyState(path), ReplyState::Unknown);
}

// With its eight tabs, the line with the long city would take 276 characters and takes 216 without
// it; the one with the long code would take 271 and takes 241 without it. The left-out field reads
// as empty and the others keep their places. A short line with missing fields has no such excuse
// and is refused.
TEST(SalesLogLine, ReadsLinesTheJobShortenedAndRefusesOthers) {
    const std::string name(60, 'n'), company(60, 'c'), address(66, 'a');
    const struct {
        const char* what;
        std::string line;
        std::string row;
    } cases[] = {
        {"every field", "22/12/2026\tAda\tCo\tRoad\tTown\tada@x\t555\t666\tTT",
         "order|2026-12-22|Ada|Co|Road|Town|ada@x|555|666|TT"},
        {"a long city left out",
         LineOf({{"<NAMA>", name},
                 {"<COMP>", company},
                 {"<ADD1>", address},
                 {"<CITA>", std::string(60, 'y')},
                 {"<EML1>", "e@x"},
                 {"<PHN1>", "555"},
                 {"<FAX1>", ""},
                 {"<QSKU>", "TT-200"}}),
         "order|2026-12-22|" + name + "|" + company + "|" + address + "||e@x|555||TT-200"},
        {"the code left out too",
         LineOf({{"<NAMA>", name},
                 {"<COMP>", company},
                 {"<ADD1>", address},
                 {"<CITA>", "Town"},
                 {"<EML1>", "e@x"},
                 {"<PHN1>", std::string(30, '5')},
                 {"<FAX1>", ""},
                 {"<QSKU>", std::string(30, 'q')}}),
         "order|2026-12-22|" + name + "|" + company + "|" + address + "|Town|e@x|" +
             std::string(30, '5') + "||"},
        // A control byte one above a tab must not pass for one.
        {"odd bytes beside the tabs",
         "22/12/2026\t\x08"
         "Ada\x08\tCo\t\x0a"
         "Road\tTown\tada@x\t555\t666\tTT",
         "order|2026-12-22|\x08"
         "Ada\x08|Co|\x0a"
         "Road|Town|ada@x|555|666|TT"},
        {"an unreadable date", "soon\tAda\tCo\tRoad\tTown\tada@x\t555\t\tTT",
         "order|no date|Ada|Co|Road|Town|ada@x|555||TT"},
        {"too few fields for its length", "22/12/2026\tAda\tCo\tRoad\tTT", "unreadable"},
        {"too many fields", "22/12/2026\tA\tB\tC\tD\tE\tF\tG\tH\tI", "unreadable"},
        {"an empty line", "", "unreadable"},
        {"longer than the job writes", "22/12/2026\t" + std::string(300, 'x') + "\t\t\t\t\t\t\t",
         "unreadable"},
    };
    const DateReader dates = DayFirst();
    for (const auto& c : cases) {
        SalesLog log("", dates);
        // Parsed at offset 0, the row's field positions count from the start of c.line, which is
        // why substr can use them below.
        const SaleRow row = SalesLog::ParseLine(c.line, 0, dates);
        // Fields are read from the log's own bytes; a row made alone is described from its line.
        std::string described = row.kind == LineKind::Order ? "order" : "unreadable";
        if (row.kind == LineKind::Order) {
            described += row.day == kNoDay ? std::string("|no date") : "|" + IsoDate(row.day);
            for (std::size_t f = 1; f < kLogFields; ++f)
                described += "|" + c.line.substr(row.start[f], row.size[f]);
        }
        EXPECT_EQ(described, c.row) << c.what;
    }
}

TEST_F(SalesLogTest, FollowsTheLogAsItGrows) {
    SalesLog log(LogPath(), DayFirst());
    // A log that does not exist yet is no failure; compare the folder in its place in
    // ALogThatCannotBeReadIsAnError.
    auto change = log.Refresh();
    ASSERT_TRUE(change.Ok());
    EXPECT_TRUE(log.Rows().empty());  // no log yet is an empty one

    const std::string a = "22/12/2026\tA\t\t\t\t\t\t\tX\r\n";
    Append(a + "22/12/2026\tB\t\t\t\t\t\t\tX\r\n");
    change = log.Refresh();
    ASSERT_TRUE(change.Ok());
    // The first lines to arrive count as growth, not as a reload, and none of the rows was there
    // before.
    EXPECT_FALSE(change->reloaded);
    EXPECT_EQ(change->keptRows, 0u);
    EXPECT_EQ(log.Rows().size(), 2u);

    // A line on its way in shows as cut until its end has come.
    Append("23/12/2026\tC\t\t\t");
    change = log.Refresh();
    // keptRows counts the leading rows that still stand; a caller has to take anew whatever
    // follows them.
    EXPECT_EQ(change->keptRows, 2u);
    ASSERT_EQ(log.Rows().size(), 3u);
    EXPECT_EQ(log.Rows()[2].kind, LineKind::Cut);
    Append("\t\t\t\tX\r\n");
    change = log.Refresh();
    // Still 2 and not 3: the third row was there as a cut line and is read again now that its end
    // has come, so it replaces the old row instead of adding a fourth.
    EXPECT_EQ(change->keptRows, 2u);
    ASSERT_EQ(log.Rows().size(), 3u);
    EXPECT_EQ(log.Rows()[2].kind, LineKind::Order);
    EXPECT_EQ(log.Field(log.Rows()[2], LogField::Name), "C");

    change = log.Refresh();
    // With nothing added, all three rows stand.
    EXPECT_EQ(change->keptRows, 3u);

    // Shortened by another hand: read anew.
    WriteFileBytes(LogPath(), a);
    // The file is now shorter than what was already read, so the rows kept so far cannot be relied
    // on and the whole log is read again.
    change = log.Refresh();
    EXPECT_TRUE(change->reloaded);
    EXPECT_EQ(log.Rows().size(), 1u);
}

TEST_F(SalesLogTest, ALogThatCannotBeReadIsAnError) {
    // A folder under the log's name exists but cannot be read as a file, which sets it apart from
    // a log not yet written.
    std::filesystem::create_directories(LogPath());
    SalesLog log(LogPath(), DayFirst());
    const auto change = log.Refresh();
    ASSERT_FALSE(change.Ok());
    EXPECT_EQ(change.GetError().file, LogPath());
}

TEST_F(SalesLogTest, NotesCutOrDamagedArePassedOver) {
    // Of six notes two are good orders and one a good date. The offset "x" is no number,
    // "something" is no known kind, and the last line has no line end, so its path may be
    // incomplete.
    WriteFileBytes(NotesPath(),
                   "date\t0\ten_US\tM/d/yy\r\norder\t0\t/mail/a.txt\r\norder\tx\t/mail/b.txt\r\n"
                   "something\t5\t/c\r\norder\t40\t/mail/d.txt\r\norder\t80\t/mail/cut");
    const LogNotes notes = ReadLogNotes(NotesPath());
    ASSERT_EQ(notes.dates.size(), 1u);
    EXPECT_EQ(notes.dates[0].style.locale, "en_US");
    EXPECT_EQ(notes.dates[0].style.pattern, "M/d/yy");
    EXPECT_EQ(notes.OrderAt(0), "/mail/a.txt");
    EXPECT_EQ(notes.OrderAt(40), "/mail/d.txt");
    // The lookup wants the exact offset: 80 does not fall back to the note at 40.
    EXPECT_EQ(notes.OrderAt(80), "");

    // The next job's note starts on a line of its own.
    LogNotesWriter writer;
    // The file ends in the middle of "/mail/cut". Written straight after it, the new note would
    // become part of that path and be lost.
    writer.NoteLine(NotesPath(), 120, {"de_DE", "dd.MM.yy"}, "/mail/e.txt");
    const LogNotes after = ReadLogNotes(NotesPath());
    // One call left two notes, the date format and the order, since this writer had not noted a
    // format before.
    EXPECT_EQ(after.dates.size(), 2u);
    EXPECT_EQ(after.OrderAt(120), "/mail/e.txt");
}

// The search and the order of the table.
class SalesTableTest : public SalesLogTest {
protected:
    void SetUp() override {
        SalesLogTest::SetUp();
        // The dates stand out of order, March, January, February, with an undated line between, so
        // that a sorted result cannot be mistaken for the log's own order.
        Append(
            "01/03/2026\tAda Quill\tQuill & "
            "Daughters\tRoad\tFairport\tada@quill.example\t555-0199\t\tTT-200\r\n"
            "15/01/2026\tBo Tern\t\tRoad\tZ\xFCrich\tbo@tern.example\t555-0111\t\tCH-1\r\n"
            "a line from elsewhere\r\n"
            "02/02/2026\t\xC9mile Roux\tRoux SA\tRue\tLyon\temile@roux.example\t04 "
            "72\t\tTT-200\r\n");
        log_ = std::make_unique<SalesLog>(LogPath(), DayFirst());
        // The table refers to the log and does not copy its rows: it is made while the log is
        // still empty and shows what Refresh reads afterwards.
        table_ = std::make_unique<SalesTable>(*log_);
        ASSERT_TRUE(log_->Refresh().Ok());
        table_->SetCatalogue(
            SalesCatalogue({testsupport::Product("TT-200", "Tide Tables", "  24.95"),
                            testsupport::Product("CH-1", "Charts", "9.50")}));
    }
    std::vector<std::string> Names() {
        // Shown() reflects a new filter or order after Rebuild, so the tests can set either and
        // call Names() at once.
        table_->Rebuild();
        std::vector<std::string> names;
        for (auto row : table_->Shown()) names.emplace_back(table_->Text(row, SalesColumn::Name));
        return names;
    }
    // log_ is declared before table_ and so destroyed after it, as the table refers to the log.
    std::unique_ptr<SalesLog> log_;
    std::unique_ptr<SalesTable> table_;
};

TEST_F(SalesTableTest, SearchMatchesAnyTextColumnWithoutRegardToCase) {
    const struct {
        const char* search;
        std::vector<std::string> names;
    } cases[] = {
        {"", {"Ada Quill", "\xC9mile Roux", "a line from elsewhere", "Bo Tern"}},
        {"quill", {"Ada Quill"}},                  // name, company, e-mail
        {"TIDE", {"Ada Quill", "\xC9mile Roux"}},  // the catalogue's product name
        {"ch-1", {"Bo Tern"}},                     // product code
        {"\xFC"
         "rich",
         {"Bo Tern"}},  // city, accented
        {"\xDC"
         "RICH",
         {"Bo Tern"}},  // accented capitals fold
        {"\xE9mile", {"\xC9mile Roux"}},
        {"2026-02", {"\xC9mile Roux"}},            // the date as ISO 8601
        {"15/01", {"Bo Tern"}},                    // the date as logged
        {"elsewhere", {"a line from elsewhere"}},  // an unreadable line by its text
        {"24.95", {}},                             // the price is no text column
        {"nobody", {}},
    };
    // The names come in the order the table starts with, newest first. Letters are folded as
    // single bytes of the log's encoding, so DC finds FC and E9 finds C9.
    for (const auto& c : cases) {
        table_->SetFilter(c.search);
        EXPECT_EQ(Names(), c.names) << c.search;
    }
}

TEST_F(SalesTableTest, SortsByEveryColumn) {
    const struct {
        SalesColumn column;
        bool descending;
        std::vector<std::string> names;
    } cases[] = {
        // The line without a date sorts with the one before it in the log.
        {SalesColumn::Date,
         true,
         {"Ada Quill", "\xC9mile Roux", "a line from elsewhere", "Bo Tern"}},
        {SalesColumn::Date,
         false,
         {"Bo Tern", "a line from elsewhere", "\xC9mile Roux", "Ada Quill"}},
        {SalesColumn::Name,
         false,
         {"a line from elsewhere", "Ada Quill", "Bo Tern", "\xC9mile Roux"}},
        {SalesColumn::Price,
         true,
         {"\xC9mile Roux", "Ada Quill", "Bo Tern", "a line from elsewhere"}},
        {SalesColumn::Product,
         false,
         {"a line from elsewhere", "Bo Tern", "Ada Quill", "\xC9mile Roux"}},
        {SalesColumn::City,
         false,
         {"a line from elsewhere", "Ada Quill", "\xC9mile Roux", "Bo Tern"}},
    };
    // Prices compare as numbers: as text, 9.50 would come above 24.95. Equal values follow the
    // log, turned round when descending, which puts Roux before Quill at 24.95. Names ignore case,
    // so "a line" comes before "Ada", and rows without a value come first when ascending.
    for (const auto& c : cases) {
        table_->SortBy(c.column, c.descending);
        EXPECT_EQ(Names(), c.names)
            << SalesColumnTitle(c.column) << (c.descending ? " descending" : "");
    }
}

TEST_F(SalesTableTest, NewRowsGoInWhereTheOrderPutsThem) {
    table_->SortBy(SalesColumn::Name, false);
    table_->SetFilter("o");
    table_->Rebuild();
    // All four rows hold an "o" somewhere; Ada Quill's is in the city, Fairport.
    ASSERT_EQ(table_->Shown().size(), 4u);
    Append("03/03/2026\tCy Otter\t\t\t\t\t\t\tTT-200\r\n03/03/2026\tDee\t\t\t\t\t\t\tTT-200\r\n");
    const auto change = log_->Refresh();
    ASSERT_TRUE(change.Ok());
    std::vector<std::size_t> inserted;
    SalesTable::RowEvents events;
    // Called ahead of a change with the place it will have among the shown rows, not in the log.
    events.before = [&](std::size_t at, bool inserting) {
        if (inserting) inserted.push_back(at);
    };
    // keptRows tells the table where the new rows begin; they are filtered and placed one by one,
    // and the rows already shown stay.
    table_->TakeNewRows(change->keptRows, events);
    // "Dee" holds no "o"; "Cy Otter" goes between "Bo Tern" and "Emile Roux".
    EXPECT_EQ(inserted, (std::vector<std::size_t>{3}));
    // Read from Shown() directly, because Names() would rebuild the table and hide a row put in
    // the wrong place.
    std::vector<std::string> names;
    for (auto row : table_->Shown()) names.emplace_back(table_->Text(row, SalesColumn::Name));
    EXPECT_EQ(names, (std::vector<std::string>{"a line from elsewhere", "Ada Quill", "Bo Tern",
                                               "Cy Otter", "\xC9mile Roux"}));
}
