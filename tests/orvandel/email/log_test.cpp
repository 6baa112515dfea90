// The e-mail log's line: which fields join it, in what order, and within what length.
#include "email/email.h"
#include "email/sale_line.h"
#include "support/order_fixture.h"
#include "shell/desk_settings.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace orvandel;
using testsupport::ReadFileBytes;

namespace {

// Offers the tags in the order given, as they would be met in an order, and returns the finished
// line.
std::string Line(const std::vector<std::pair<std::string, std::string>>& tags,
                 const std::string& date = "22/12/2026") {
    SaleLine sale;
    sale.Begin(date);
    for (const auto& [tag, value] : tags) sale.Offer(tag, value);
    return sale.Text();
}

}  // namespace

// <PLAT> and <CTYP> are offered but do not join the line. An empty company or fax still writes its
// tab, so later fields keep their columns; <QSKU> comes last and has no tab after it. The
// address's line break becomes ", ", as a real one would split the log line.
TEST(SaleLine, UnlockerOrderGivesEveryFieldInOrder) {
    EXPECT_EQ(Line({{"<PLAT>", "WIN3X"}, {"<NAMA>", "Ada"}, {"<COMP>", ""},
                    {"<ADD1>", "12 Mill Road\r\nUnit 4"}, {"<CITA>", "Fairport"},
                    {"<EML1>", "ada@x"}, {"<PHN1>", "555"}, {"<FAX1>", ""}, {"<QSKU>", "TT"},
                    {"<CTYP>", "VISA"}}),
              "22/12/2026\tAda\t\t12 Mill Road, Unit 4\tFairport\tada@x\t555\t\tTT");
}

TEST(SaleLine, LaterFieldsJoinOnlyWhileTheyFit) {
    // Date and tab (11), name 60 + tab, company 60 + tab, address 66 + tab: 200 characters.
    const std::string name(60, 'n'), company(60, 'c'), address(66, 'a');
    const std::string head = "22/12/2026\t" + name + "\t" + company + "\t" + address + "\t";
    ASSERT_EQ(head.size(), 200u);
    // The city is dropped together with its tab, since 200 is not below 254 - 60 = 194. The line
    // is still 200 long, so the shorter fields after it go on to fit: for "e@x", 200 is below 251.
    EXPECT_EQ(Line({{"<NAMA>", name}, {"<COMP>", company}, {"<ADD1>", address},
                    {"<CITA>", std::string(60, 'y')}, {"<EML1>", "e@x"}, {"<PHN1>", "555"},
                    {"<FAX1>", ""}, {"<QSKU>", "TT-200"}}),
              head + "e@x\t555\t\tTT-200");
    // The boundary: a value fits while the line is shorter than 254 minus its length.
    EXPECT_EQ(Line({{"<NAMA>", name}, {"<COMP>", company}, {"<ADD1>", address},
                    {"<CITA>", std::string(53, 'y')}}),
              head + std::string(53, 'y') + "\t");
    EXPECT_EQ(Line({{"<NAMA>", name}, {"<COMP>", company}, {"<ADD1>", address},
                    {"<CITA>", std::string(54, 'y')}}),
              head);
    // A value longer than 254 never fits.
    EXPECT_EQ(Line({{"<QSKU>", std::string(300, 'q')}}), "22/12/2026\t");
}

TEST(SaleLine, NeverLongerThan255) {
    // The name is not held to the fit rule: 11 is not below 254 - 250, yet it joins and is cut.
    // Date and tab take 11 places, which leaves 244 of its 250 characters, and nothing of the
    // company.
    const std::string line = Line({{"<NAMA>", std::string(250, 'n')}, {"<COMP>", "Co"}});
    EXPECT_EQ(line, "22/12/2026\t" + std::string(244, 'n'));
}

TEST(SaleLine, RepeatedTagsAddAgain) {
    // The second name does not replace the first; it takes the next place in the line and moves
    // what follows one column on.
    EXPECT_EQ(Line({{"<NAMA>", "A"}, {"<NAMA>", "B"}}), "22/12/2026\tA\tB\t");
}

TEST(JoinAddressLines, EachLineOnceWithACommaBetween) {
    // CR LF counts as one break, and so does a run of breaks, so empty lines leave no double
    // comma. Breaks at the end add none, and an address of breaks alone becomes empty.
    const struct { std::string in, out; } cases[] = {
        {"Hafenstra\xDF" "e 12\r\n3. OG", "Hafenstra\xDF" "e 12, 3. OG"},
        {"12 Mill Road\r\nUnit 4\r\nEast Wing", "12 Mill Road, Unit 4, East Wing"},
        {"a\nb\rc", "a, b, c"},
        {"a\r\n\r\n\r\nb\r\n", "a, b"},
        {"\n\r", ""},
        {"plain", "plain"},
    };
    for (const auto& c : cases) EXPECT_EQ(JoinAddressLines(c.in), c.out) << c.in;
}

class LogFileTest : public testsupport::IsolatedTest {};

TEST_F(LogFileTest, LinesAreAppendedWithCrLf) {
    DeskSettings settings;
    settings.Data = env_.Home().string() + "/";
    emailtest::RecordingUi ui;
    DecodeRun job(ui, settings, "x", false);
    ASSERT_TRUE(job.OpenLog());
    EXPECT_EQ(job.LogName(), env_.Home().string() + "/emaillog.txt");
    EXPECT_TRUE(job.WriteLogLine("one\tline"));
    job.CloseLog();
    // Opening the log again must keep what is there: the first line is still in front of the
    // second in the bytes read below.
    ASSERT_TRUE(job.OpenLog());
    EXPECT_TRUE(job.WriteLogLine("two"));
    job.CloseLog();
    EXPECT_EQ(ReadFileBytes(job.LogName()), "one\tline\r\ntwo\r\n");
    // It holds every customer's address and telephone: the desk's user alone reads it.
    struct stat st {};
    ASSERT_EQ(::stat(job.LogName().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // After CloseLog a write returns false and shows no message, so the caller has to look at the
    // result.
    EXPECT_FALSE(job.WriteLogLine("closed"));
    EXPECT_TRUE(ui.messages.empty());
}
