/*
 * Checks how an order becomes a saved form: the file's bytes, the name it gets, its permissions
 * and the box shown afterwards. Most tests take SampleOrder, change a few fields, call
 * WriteOrderForm with a path in a temporary home and compare the file with a golden one.
 * RecordingOrderUi keeps the boxes in ui_.boxes, which grows with each call until a test clears
 * it. The helpers for numbered names, mailto links, hex text and free prices are also tested
 * directly.
 */
#include "order/order_form.h"
#include "shell/product_info.h"

#include "testsupport/recording_order_ui.h"
#include "testsupport/sample_order.h"

#include "support/temp_home.h"

#include "platform/cp1252.h"

#include <sys/stat.h>

#include <filesystem>

#include <functional>

using testsupport::RecordingOrderUi;
using testsupport::SampleOrder;
using unlocker::CardBrand;
using unlocker::OrderInfo;
using unlocker::OrderMethod;
using unlocker::WriteOrderForm;

namespace {

// The status names the file by its full path.
std::string Status(const std::filesystem::path& path, OrderMethod method) {
    return "The order form has been saved as " + path.string() + ".\n" +
           (method == OrderMethod::Fax ? "Please fax the form to us."
                                       : "Please paste the form's text into an email and send it to "
                                         "orders@harbourlane.example.");
}

// Reads raw bytes, so that line ends and characters outside ASCII have to match the written form
// exactly.
std::string Golden(const char* name) {
    return support::ReadFileBytes(support::TestDataDir() / "unlocker" / "order" /
                                      "golden" / name);
}

// Path() is the name asked for, not always the one used: when it is taken, the form goes to a
// numbered name beside it. GoogleTest builds a new fixture for each test, so ui_ starts without
// boxes.
class OrderFormTest : public support::IsolatedTest {
protected:
    std::filesystem::path Path() const { return env_.Home() / "TideTab.TXT"; }
    RecordingOrderUi ui_;
};

}  // namespace

TEST_F(OrderFormTest, WholeFilesAsTheLayoutSays) {
    const struct Case {
        const char* golden;
        const char* key;
        // Edits the sample order in place before it is written; the first case leaves it as it is.
        std::function<void(OrderInfo&)> change;
    } cases[] = {
        {"email_paid_visa.txt", "Harbour Lane Software 2026", [](OrderInfo&) {}},
        {"email_free.txt", "",
         [](OrderInfo& o) {
             o.orderByPhone = false;
             o.priceText = "0.00";
             o.cardNumber = o.cardExpiration = "";
             o.cardBrand = CardBrand::None;
         }},
        {"fax_paid.txt", "",
         [](OrderInfo& o) {
             o.method = OrderMethod::Fax;
             o.cardBrand = CardBrand::MasterCard;
             o.cardNumber = "5500 0000 0000 0004";
         }},
        {"fax_free_no_email.txt", "",
         [](OrderInfo& o) {
             o.method = OrderMethod::Fax;
             o.orderByPhone = false;
             // Blanks around the price do not make the order a paid one.
             o.priceText = " 0.00 ";
             o.customerEmail = "";
             o.cardNumber = o.cardExpiration = "";
         }},
        {"email_amex.txt", "",
         [](OrderInfo& o) {
             o.orderByPhone = false;
             o.cardBrand = CardBrand::AmEx;
             o.cardNumber = "378282246310005";
             o.cardExpiration = "12/26";
         }},
        {"email_two_line_address.txt", "",
         [](OrderInfo& o) {
             o.orderByPhone = false;
             o.address = "12 Harbour Road\r\nFlat 3";
         }},
        {"email_no_company_no_fax.txt", "",
         [](OrderInfo& o) {
             o.orderByPhone = false;
             o.company = o.customerFax = "";
             o.cardBrand = CardBrand::Discover;
             o.cardNumber = "6011000990139424";
         }},
        {"email_name_e9.txt", "",
         [](OrderInfo& o) {
             o.orderByPhone = false;
             // The literal is split because a hex escape swallows every hex digit after it, and
             // the next letter, e, is one. The form holds the single Windows-1252 byte E9 here.
             o.customerName = "Ren\xE9" "e Example";
         }},
        // "0" is free to the entry dialog, which then records no card at all: the form is
        // the free one, with no empty card tags for the desk to stumble on.
        {"email_price_zero.txt", "",
         [](OrderInfo& o) {
             o.orderByPhone = false;
             o.priceText = "0";
             o.cardNumber = o.cardExpiration = "";
             o.cardBrand = CardBrand::None;
         }},
    };
    for (const Case& c : cases) {
        // A new sample for each case keeps one case's changes out of the next.
        OrderInfo order = SampleOrder();
        c.change(order);
        ui_.boxes.clear();
        // Without this the writer would find the name taken and save to TideTab-2.TXT, and the
        // comparison below would read the form of the case before.
        std::filesystem::remove(Path());
        ASSERT_TRUE(WriteOrderForm(Path(), order, c.key, ui_)) << c.golden;
        EXPECT_EQ(support::ReadFileBytes(Path()), Golden(c.golden)) << c.golden;
        ASSERT_EQ(ui_.boxes.size(), 1u) << c.golden;
        EXPECT_EQ(ui_.boxes[0].kind, "status") << c.golden;
        EXPECT_EQ(ui_.boxes[0].text, Status(Path(), order.method)) << c.golden;
        // What the box offers to copy, and for an e-mail order to send, is the file as
        // written.
        EXPECT_EQ(ui_.boxes[0].formText, Golden(c.golden)) << c.golden;
        // The link carries UTF-8 while the file is in Windows-1252, so the golden text is
        // converted first: the byte E9 becomes C3 A9 and ends up as %C3%A9. A fax order has no
        // link at all.
        const std::string mailto =
            order.method == OrderMethod::Fax
                ? std::string()
                : unlocker::MailtoUrl("orders@harbourlane.example", "Order: Tide Table",
                                      platform::Cp1252ToUtf8(Golden(c.golden)));
        EXPECT_EQ(ui_.boxes[0].mailtoUrl, mailto) << c.golden;
    }
}

TEST_F(OrderFormTest, NoBrandInAFaxOrderAndBrandsOutOfRange) {
    OrderInfo order = SampleOrder();
    order.method = OrderMethod::Fax;
    // Both None and the number 4 must print an X where the brand would stand. The order is still
    // written, with the card line as the last line of the form.
    for (CardBrand brand : {CardBrand::None, static_cast<CardBrand>(4)}) {
        order.cardBrand = brand;
        std::filesystem::remove(Path());
        ASSERT_TRUE(WriteOrderForm(Path(), order, "", ui_));
        const std::string form = support::ReadFileBytes(Path());
        EXPECT_TRUE(form.ends_with("555-0124 (Fax)\r\nCARD: 4111111111111111 X 08/27\r\n")) << form;
    }
}

TEST_F(OrderFormTest, AnEarlierFormIsKeptAndTheNewOneNumbered) {
    namespace fs = std::filesystem;
    const fs::path second = env_.Home() / "TideTab-2.TXT";
    const fs::path third = env_.Home() / "TideTab-3.TXT";
    support::WriteFileBytes(Path(), "the first order");
    ASSERT_TRUE(WriteOrderForm(Path(), SampleOrder(), "Harbour Lane Software 2026", ui_));
    EXPECT_EQ(support::ReadFileBytes(Path()), "the first order");
    EXPECT_EQ(support::ReadFileBytes(second), Golden("email_paid_visa.txt"));
    ASSERT_EQ(ui_.boxes.size(), 1u);
    // The status has to name the file really written, not the name that was asked for.
    EXPECT_EQ(ui_.boxes[0].text, Status(second, OrderMethod::Email));

    // A link standing at a name is passed by like a file: nothing is written through it.
    fs::create_symlink(env_.Root() / "elsewhere.txt", third);
    // The first two names are files and the third is a link whose target does not exist. A test
    // for existence that follows links would take the third name for free, and writing there would
    // create elsewhere.txt. The form must land on the fourth.
    ASSERT_TRUE(WriteOrderForm(Path(), SampleOrder(), "", ui_));
    EXPECT_FALSE(fs::exists(env_.Root() / "elsewhere.txt"));
    EXPECT_TRUE(fs::is_regular_file(env_.Home() / "TideTab-4.TXT"));

    // Number 1 leaves the path alone; from 2 on the number goes between stem and extension. For a
    // name such as .TXT std::filesystem sees a stem and no extension, so the number comes last.
    const struct { const char* path; int number; const char* named; } names[] = {
        {"/h/TideTab.TXT", 1, "/h/TideTab.TXT"},
        {"/h/TideTab.TXT", 2, "/h/TideTab-2.TXT"},
        {"/h/TideTab.TXT", 12, "/h/TideTab-12.TXT"},
        {"/h/.TXT", 2, "/h/.TXT-2"},
    };
    for (const auto& n : names)
        EXPECT_EQ(unlocker::NumberedFormName(n.path, n.number), fs::path(n.named)) << n.path;
}

TEST(MailtoUrl, EncodesEverythingAUrlDoesNotKeep) {
    // The @ of the recipient stays as it is, while a colon in the subject becomes %3A. Encoding
    // goes byte by byte, so a two-byte UTF-8 letter gives two escapes. An empty body still leaves
    // "&body=" in the link.
    const struct { const char* to; const char* subject; const char* body; const char* url; } cases[] = {
        {"orders@harbourlane.example", "Order: Tide Table", "a\r\nb",
         "mailto:orders@harbourlane.example?subject=Order%3A%20Tide%20Table&body=a%0D%0Ab"},
        // Characters that would start another header or part of the URL are data.
        {"a&b?c@x.example", "x=1&y", "100% <QVOF>#",
         "mailto:a%26b%3Fc@x.example?subject=x%3D1%26y&body=100%25%20%3CQVOF%3E%23"},
        {"s@x.example", "Caf\xC3\xA9", "", "mailto:s@x.example?subject=Caf%C3%A9&body="},
    };
    for (const auto& c : cases)
        EXPECT_EQ(unlocker::MailtoUrl(c.to, c.subject, c.body), c.url) << c.url;
}

// The form's name in the home folder may be taken by something else: a link, a FIFO (which
// would stop the unlocker for ever) or a folder stays as it is, and is never written
// through; the form takes the next numbered name.
TEST_F(OrderFormTest, WhatStandsAtTheFormsNameIsNotWrittenThrough) {
    namespace fs = std::filesystem;
    const auto outside = env_.Root() / "outside.txt";
    const struct Case {
        const char* what;
        // Puts the obstacle at the given path. The ASSERT in the FIFO case leaves only its own
        // lambda; the failure is recorded and the loop carries on.
        std::function<void(const fs::path&)> make;
    } cases[] = {
        {"symbolic link", [&](const fs::path& at) { fs::create_symlink(outside, at); }},
        {"FIFO", [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
        {"folder", [](const fs::path& at) { fs::create_directory(at); }},
    };
    const fs::path second = env_.Home() / "TideTab-2.TXT";
    for (const Case& c : cases) {
        // On a link this removes the link and not its target. It also clears away the folder or
        // FIFO, so that each case starts with the name free.
        fs::remove_all(Path());
        fs::remove(second);
        support::WriteFileBytes(outside, "the customer's own");
        ui_.boxes.clear();
        c.make(Path());
        // symlink_status looks at the entry itself. Plain status would follow the link to
        // outside.txt and could not show that the link had been replaced by a file.
        const fs::file_type before = fs::symlink_status(Path()).type();
        EXPECT_TRUE(WriteOrderForm(Path(), SampleOrder(), "Harbour Lane Software 2026", ui_)) << c.what;
        EXPECT_EQ(support::ReadFileBytes(outside), "the customer's own") << c.what;
        EXPECT_EQ(fs::symlink_status(Path()).type(), before) << c.what;
        EXPECT_EQ(support::ReadFileBytes(second), Golden("email_paid_visa.txt")) << c.what;
    }
}

TEST_F(OrderFormTest, OnlyTheCustomerMayReadTheForm) {
    ASSERT_TRUE(WriteOrderForm(Path(), SampleOrder(), "", ui_));
    struct stat st {};
    ASSERT_EQ(::stat(Path().c_str(), &st), 0);
    // The mask drops the file type bits. What is left must be read and write for the owner and
    // nothing for group or others, since the form can hold card details.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(OrderFormTest, FolderThatCannotTakeTheFile) {
    // The parent folder does not exist, and the writer must not create it: it reports the error in
    // a box and returns false.
    const auto path = env_.Home() / "no such folder" / "TideTab.TXT";
    EXPECT_FALSE(WriteOrderForm(path, SampleOrder(), "", ui_));
    ASSERT_EQ(ui_.boxes.size(), 1u);
    EXPECT_EQ(ui_.boxes[0].kind, "error");
    EXPECT_EQ(ui_.boxes[0].text, "Unable to create order form.");
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(OrderFormTest, FullDiskRemovesTheHalfFormAndFails) {
    // A short form fails on its one write; a long one (the writer takes the record as it
    // comes) fails after earlier writes have gone through.
    const struct { std::size_t companySize; unsigned long limit; } cases[] = {{8, 100}, {9000, 5000}};
    for (const auto& c : cases) {
        OrderInfo order = SampleOrder();
        order.company = std::string(c.companySize, 'c');
        ui_.boxes.clear();
        bool written;
        {
            // The inner block ends the life of the limit before the checks run; the result is
            // declared outside so that it outlasts the block.
            support::FileSizeLimit limit(c.limit);
            written = WriteOrderForm(Path(), order, "", ui_);
        }
        EXPECT_FALSE(written) << c.limit;
        ASSERT_EQ(ui_.boxes.size(), 1u) << c.limit;
        EXPECT_EQ(ui_.boxes[0].kind, "error") << c.limit;
        EXPECT_EQ(ui_.boxes[0].text, "Unable to write order form.") << c.limit;
        // The file was created before the write failed, so its absence shows that the writer
        // removed the part already on disk.
        EXPECT_FALSE(std::filesystem::exists(Path())) << c.limit;
    }
}

TEST(HexText, EveryByteAsTwoCapitalDigits) {
    // The view with the zero byte is given its length, 3, because one built from the pointer alone
    // would end at that byte. Bytes from 80 up must be taken as unsigned to give two digits, as
    // with E9 and FF.
    const struct { std::string_view in; std::string out; } cases[] = {
        {"WIN3X", "57494E3358"}, {"\xE9", "E9"}, {"\r\n", "0D0A"}, {"", ""},
        {std::string_view("\x00\xFF\x7F", 3), "00FF7F"}, {"AMEX", "414D4558"},
    };
    for (const auto& c : cases) EXPECT_EQ(unlocker::HexText(c.in), c.out) << c.out;
}

TEST(IsFreeOrder, AgreesWithTheEntryDialog) {
    // Blanks are ignored wherever they stand, and what remains is free if it is empty or has no
    // digit but zero: "0 . 0 0 " is free, "0.01" is not.
    const struct { const char* price; bool free; } cases[] = {
        {"0.00", true}, {" 0.00", true}, {"0 . 0 0 ", true}, {"0", true}, {"", true},
        {"0.0", true}, {"00.00", true}, {"19.95", false}, {"0.01", false}, {"10", false},
    };
    for (const auto& c : cases) {
        // Both functions get the same text and must agree. If they differed, the dialog could
        // leave out the card while the form still wrote its tags, or the other way round.
        EXPECT_EQ(unlocker::IsFreeOrder(c.price), c.free) << c.price;
        EXPECT_EQ(unlocker::IsFreePrice(c.price), c.free) << c.price;
    }
}
