// The CSV a spreadsheet reads: the rows shown, and the totals.
#include "sales/sales_csv.h"
#include "support/product_builder.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace orvandel;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

// A comma, a double quote, a CR or an LF makes CsvField wrap the text in quotes, and quotes inside
// it are doubled. Blanks at the ends are no reason to quote.
TEST(CsvField, QuotesWhatWouldSplitTheField) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"plain", "plain"},
        {"", ""},
        {"Quill, Ada", "\"Quill, Ada\""},
        {"the \"best\"", "\"the \"\"best\"\"\""},
        {"two\r\nlines", "\"two\r\nlines\""},
        {"cr\ronly", "\"cr\ronly\""},
        {" blanks kept ", " blanks kept "},
    };
    for (const auto& c : cases) EXPECT_EQ(CsvField(c.in), c.out) << c.in;
    // The empty third field still gets its separator, so the column count holds.
    EXPECT_EQ(CsvLine({"a", "b,c", ""}), "a,\"b,c\",\r\n");
}

class SalesCsvTest : public testsupport::IsolatedTest {
protected:
    void SetUp() override {
        path_ = (env_.Home() / "emaillog.txt").string();
        // Four outcomes: a full order, a line whose bare CR does not split it, an order with
        // neither a readable date nor a catalogued code, and a last line without CRLF, which
        // counts as cut.
        WriteFileBytes(
            path_,
            "22/12/2026\tQuill, Ada\tThe \"Best\" Co\tRoad\tZ\xFCrich\tada@x\t555\t\tTT-200\r\n"
            "a line\rfrom elsewhere\r\n"
            "someday\tBo\t\t\tTown\tbo@x\t556\t\tGONE\r\n"
            "23/12/2026\tCy\t\t\tTown\tcy@x\t557\t\tTT-200");
        log_ = std::make_unique<SalesLog>(path_, DateReader({"dd/MM/yyyy", {}, {}}, 2026));
        ASSERT_TRUE(log_->Refresh().Ok());
        table_ = std::make_unique<SalesTable>(*log_);
        table_->SetCatalogue(
            SalesCatalogue({testsupport::Product("TT-200", "Tide Tables, 2nd", "  24.95")}));
        table_->Rebuild();
        // Rows are named by their place in the log, so 2 is Bo's order; rows 1 and 3 get no state
        // and their reply column stays blank.
        table_->SetReply(0, ReplyState::Written);
        table_->SetReply(2, ReplyState::NotWritten);
    }
    std::string path_;
    std::unique_ptr<SalesLog> log_;
    std::unique_ptr<SalesTable> table_;
};

TEST_F(SalesCsvTest, RowsInUtf8WithIsoDates) {
    // The log's byte FC becomes the UTF-8 pair C3 BC, and the price loses its leading blanks. Rows
    // that are no order leave ten columns empty and put their text in Note.
    EXPECT_EQ(
        OrdersCsv(*log_, *table_, {0, 1, 2, 3}),
        "\xEF\xBB\xBF"
        "Date,Name,Company,City,E-mail,Telephone,Product code,Product,Price,Reply written,Note\r\n"
        "2026-12-22,\"Quill, Ada\",\"The \"\"Best\"\" Co\",Z\xC3\xBCrich,ada@x,555,TT-200,"
        "\"Tide Tables, 2nd\",24.95,yes,\r\n"
        ",,,,,,,,,,\"unreadable line: a line\rfrom elsewhere\"\r\n"
        ",Bo,,Town,bo@x,556,GONE,,,no,unreadable date: someday\r\n"
        ",,,,,,,,,,cut line: 23/12/2026\tCy\t\t\tTown\tcy@x\t557\t\tTT-200\r\n");
    // Only the rows asked for, in the order asked.
    EXPECT_EQ(OrdersCsv(*log_, *table_, {}),
              "\xEF\xBB\xBF"
              "Date,Name,Company,City,E-mail,Telephone,Product code,Product,Price,Reply "
              "written,Note\r\n");
}

TEST_F(SalesCsvTest, TotalsPerMonthAndProductThenPerProduct) {
    // The log names TT-200 twice, but the cut line is not counted, nor is the undated GONE order,
    // which leaves one sale of 24.95: once under its month, once in the product's total with the
    // month empty.
    const SalesTotals totals =
        MakeTotals(*log_, table_->Catalogue(), MakePeriod(SalesPeriod::Kind::All, 0));
    EXPECT_EQ(TotalsCsv(totals),
              "\xEF\xBB\xBF"
              "Month,Product code,Product,Price,Orders,Money\r\n"
              "2026-12,TT-200,\"Tide Tables, 2nd\",24.95,1,24.95\r\n"
              ",TT-200,\"Tide Tables, 2nd\",24.95,1,24.95\r\n");
}

TEST_F(SalesCsvTest, SavedWholeOrNotAtAll) {
    const auto file = env_.Home() / "out.csv";
    ASSERT_TRUE(SaveCsv(file, "a,b\r\n").Ok());
    EXPECT_EQ(ReadFileBytes(file), "a,b\r\n");
    // A missing folder is not created: the save fails and the error names the path.
    const platform::Status missing = SaveCsv(env_.Home() / "no such folder" / "out.csv", "x");
    ASSERT_FALSE(missing.Ok());
    EXPECT_NE(missing.GetError().Describe().find("no such folder"), std::string::npos);
}
