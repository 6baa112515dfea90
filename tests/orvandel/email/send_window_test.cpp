// The Send window as the reply command leaves it: the replies written, which go out, and
// the drafts saved when no outgoing server is set.
#include "email/gui/send_window.h"
#include "email/reply_mail.h"
#include "support/gui_test.h"
#include "support/order_fixture.h"

#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include <cstdlib>

using namespace support;
using namespace testsupport;
namespace fs = std::filesystem;

namespace {

// Fills the Send window with replies made from real order files and looks up its table and buttons
// by object name, first without an outgoing server, then with one and a reply already on record.
// Replies() writes an order, has ReadReplyOrder take out what the mail needs, and overwrites the
// file as the reply command would. SetReplies then gets the replies, the account and the path of
// the record, so an entry in the record has to be written before that call.
class SendWindowTest : public GuiTest {
protected:
    // Three decoded orders, read as the reply command reads them, then answered.
    std::vector<orvandel::ReplyOrder> Replies() {
        const struct { const char* file; const char* name; const char* email; const char* code; } orders[] = {
            {"TT-200-20261222", "Ada Quill", "ada@quill.example", "TT-200"},
            {"KT-100-20261222", "Bo Finch", "bo@finch.example", "KT-100"},
            {"TT-200-20261223", "Cy Marsh", "cy@marsh.example", "TT-200"},
        };
        std::vector<orvandel::ReplyOrder> out;
        for (const auto& o : orders) {
            support::Order order;
            order.free = true;
            order.name = o.name;
            order.email = o.email;
            order.productCode = o.code;
            const fs::path file = env_.Home() / (std::string(o.file) + ".txt");
            WriteFileBytes(file, "From: " + order.name + " <" + order.email +
                                     ">\r\nSubject: Order\r\nMessage-ID: <" + o.file + "@x>\r\n\r\n" + OrderForm(order));
            // Gives the product's title for its code: KT-100 becomes Kettle Timer, which the
            // window shows in its third column.
            auto read = orvandel::ReadReplyOrder(file, [](const std::string& code) {
                return code == "TT-200" ? std::string("Tide Tables") : std::string("Kettle Timer");
            });
            // Reading has to come first: from here on the file holds the reply's text, and the
            // customer's name and address are gone from it.
            WriteFileBytes(file, "Thank you.\r\n");
            out.push_back(*read);
        }
        return out;
    }
    fs::path Record() const { return env_.Home() / orvandel::kSentRecordName; }
};

TEST_F(SendWindowTest, ListsTheRepliesAndOffersDraftsWithoutAnAccount) {
    orvandel::TSendWindow window;
    // An account with no server set is what hides the Send button and leaves the drafts.
    window.SetReplies(Replies(), orvandel::MailAccount{}, Record(), [] { return std::nullopt; });
    auto* list = Find<QTableWidget>(&window, "ReplyList");
    ASSERT_EQ(list->rowCount(), 3);
    EXPECT_EQ(list->item(1, 0)->text(), QStringLiteral("Bo Finch"));
    EXPECT_EQ(list->item(1, 1)->text(), QStringLiteral("bo@finch.example"));
    EXPECT_EQ(list->item(1, 2)->text(), QStringLiteral("Kettle Timer"));
    EXPECT_EQ(list->item(1, 3)->text(), QStringLiteral("Re: Order"));
    for (int row = 0; row < 3; ++row) EXPECT_EQ(list->item(row, 0)->checkState(), Qt::Checked);
    // The window is not shown in this test, so isVisible would be false for any button;
    // isVisibleTo asks whether it would appear along with the window.
    EXPECT_FALSE(Find<QPushButton>(&window, "SendBtn")->isVisibleTo(&window));
    EXPECT_TRUE(Find<QPushButton>(&window, "DraftsBtn")->isEnabled());
    list->item(0, 0)->setCheckState(Qt::Unchecked);
    list->item(1, 0)->setCheckState(Qt::Unchecked);
    // With the last tick gone there is nothing left to save, and the button turns itself off.
    list->item(2, 0)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(Find<QPushButton>(&window, "DraftsBtn")->isEnabled());
}

TEST_F(SendWindowTest, ARecordedReplyIsNotOfferedAgain) {
    auto replies = Replies();
    orvandel::SentRecord record(Record());
    ASSERT_TRUE(record.Add("<sent@x>", replies[0].address, replies[0].file));
    orvandel::MailAccount account;
    account.smtpHost = "mail.harbourlane.example";
    account.user = account.senderAddress = "orders@harbourlane.example";
    orvandel::TSendWindow window;
    // The window gets the record's path, not the object above, so it learns of the sent reply from
    // what Add put on disk.
    window.SetReplies(replies, account, Record(), [] { return std::nullopt; });
    auto* list = Find<QTableWidget>(&window, "ReplyList");
    EXPECT_EQ(list->item(0, 0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(list->item(0, 4)->text(), QStringLiteral("sent before"));
    // Being unticked is not enough: without this flag the user cannot tick the row again and send
    // the reply twice.
    EXPECT_FALSE(list->item(0, 0)->flags() & Qt::ItemIsUserCheckable);
    EXPECT_EQ(list->item(1, 0)->checkState(), Qt::Checked);
    EXPECT_TRUE(Find<QPushButton>(&window, "SendBtn")->isVisibleTo(&window));
    EXPECT_TRUE(Find<QPushButton>(&window, "SendBtn")->isEnabled());
    // The picture for the README, when asked for.
    if (const char* dir = std::getenv("KIT_PICTURE_DIR")) {
        // Shown first, so that the window is laid out before grab() draws it into a picture.
        window.show();
        window.grab().save(QString::fromUtf8(dir) + QStringLiteral("/send-window.png"));
    }
}

}  // namespace
