#include "order/order_form.h"
#include "shell/product_info.h"

#include "support/order_recorder.h"

#include "support/temp_home.h"

#include <sys/stat.h>

#include <filesystem>

#include <functional>

using ordertest::RecordingOrderUi;
using ordertest::SampleOrder;
using unlocker::CardBrand;
using unlocker::OrderInfo;
using unlocker::OrderMethod;
using unlocker::WriteOrderForm;

namespace {

// The status names the file by its full path.
std::string Status(const std::filesystem::path& path, OrderMethod method) {
    return "The order form has been saved as " + path.string() + ".\n" +
           (method == OrderMethod::Fax ? "Please fax the form to us."
                                       : "Please paste the form's text into an email and send it to us.");
}

std::string Golden(const char* name) {
    return testsupport::ReadFileBytes(testsupport::TestDataDir() / "unlocker" / "order" /
                                      "golden" / name);
}

class OrderFormTest : public testsupport::IsolatedTest {
protected:
    std::filesystem::path Path() const { return env_.Home() / "TideTab.TXT"; }
    RecordingOrderUi ui_;
};

}  // namespace

TEST_F(OrderFormTest, WholeFilesAsTheLayoutSays) {
    const struct Case {
        const char* golden;
        const char* key;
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
        OrderInfo order = SampleOrder();
        c.change(order);
        ui_.boxes.clear();
        ASSERT_TRUE(WriteOrderForm(Path(), order, c.key, ui_)) << c.golden;
        EXPECT_EQ(testsupport::ReadFileBytes(Path()), Golden(c.golden)) << c.golden;
        ASSERT_EQ(ui_.boxes.size(), 1u) << c.golden;
        EXPECT_EQ(ui_.boxes[0].kind, "status") << c.golden;
        EXPECT_EQ(ui_.boxes[0].text, Status(Path(), order.method)) << c.golden;
        // What the box offers to copy is the file as written.
        EXPECT_EQ(ui_.boxes[0].formText, Golden(c.golden)) << c.golden;
    }
}

TEST_F(OrderFormTest, NoBrandInAFaxOrderAndBrandsOutOfRange) {
    OrderInfo order = SampleOrder();
    order.method = OrderMethod::Fax;
    for (CardBrand brand : {CardBrand::None, static_cast<CardBrand>(4)}) {
        order.cardBrand = brand;
        ASSERT_TRUE(WriteOrderForm(Path(), order, "", ui_));
        const std::string form = testsupport::ReadFileBytes(Path());
        EXPECT_TRUE(form.ends_with("555-0124 (Fax)\r\nCARD: 4111111111111111 X 08/27\r\n")) << form;
    }
}

TEST_F(OrderFormTest, AnEarlierFormIsReplaced) {
    testsupport::WriteFileBytes(Path(), std::string(5000, 'x'));
    ASSERT_TRUE(WriteOrderForm(Path(), SampleOrder(), "Harbour Lane Software 2026", ui_));
    EXPECT_EQ(testsupport::ReadFileBytes(Path()), Golden("email_paid_visa.txt"));
}

// The form's name in the home folder may be taken by something else: a link is replaced,
// never written through; a FIFO (which would stop the unlocker for ever) or a folder is
// refused.
TEST_F(OrderFormTest, WhatStandsAtTheFormsNameIsNotWrittenThrough) {
    const auto outside = env_.Root() / "outside.txt";
    const struct Case {
        const char* what;
        std::function<void(const std::filesystem::path&)> make;
        bool written;
    } cases[] = {
        {"symbolic link", [&](const std::filesystem::path& at) { std::filesystem::create_symlink(outside, at); }, true},
        {"FIFO", [](const std::filesystem::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }, false},
        {"folder", [](const std::filesystem::path& at) { std::filesystem::create_directory(at); }, false},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(Path());
        testsupport::WriteFileBytes(outside, "the customer's own");
        ui_.boxes.clear();
        c.make(Path());
        EXPECT_EQ(WriteOrderForm(Path(), SampleOrder(), "Harbour Lane Software 2026", ui_), c.written) << c.what;
        EXPECT_EQ(testsupport::ReadFileBytes(outside), "the customer's own") << c.what;
        if (c.written) {
            EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(Path()))) << c.what;
            EXPECT_EQ(testsupport::ReadFileBytes(Path()), Golden("email_paid_visa.txt")) << c.what;
        } else {
            ASSERT_EQ(ui_.boxes.size(), 1u) << c.what;
            EXPECT_EQ(ui_.boxes[0].text, "Unable to write order form.") << c.what;
        }
    }
}

TEST_F(OrderFormTest, OnlyTheCustomerMayReadTheForm) {
    ASSERT_TRUE(WriteOrderForm(Path(), SampleOrder(), "", ui_));
    struct stat st {};
    ASSERT_EQ(::stat(Path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(OrderFormTest, FolderThatCannotTakeTheFile) {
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
            testsupport::FileSizeLimit limit(c.limit);
            written = WriteOrderForm(Path(), order, "", ui_);
        }
        EXPECT_FALSE(written) << c.limit;
        ASSERT_EQ(ui_.boxes.size(), 1u) << c.limit;
        EXPECT_EQ(ui_.boxes[0].kind, "error") << c.limit;
        EXPECT_EQ(ui_.boxes[0].text, "Unable to write order form.") << c.limit;
        EXPECT_FALSE(std::filesystem::exists(Path())) << c.limit;
    }
}

TEST(HexText, EveryByteAsTwoCapitalDigits) {
    const struct { std::string_view in; std::string out; } cases[] = {
        {"WIN3X", "57494E3358"}, {"\xE9", "E9"}, {"\r\n", "0D0A"}, {"", ""},
        {std::string_view("\x00\xFF\x7F", 3), "00FF7F"}, {"AMEX", "414D4558"},
    };
    for (const auto& c : cases) EXPECT_EQ(unlocker::HexText(c.in), c.out) << c.out;
}

TEST(IsFreeOrder, AgreesWithTheEntryDialog) {
    const struct { const char* price; bool free; } cases[] = {
        {"0.00", true}, {" 0.00", true}, {"0 . 0 0 ", true}, {"0", true}, {"", true},
        {"0.0", true}, {"00.00", true}, {"19.95", false}, {"0.01", false}, {"10", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(unlocker::IsFreeOrder(c.price), c.free) << c.price;
        EXPECT_EQ(unlocker::IsFreePrice(c.price), c.free) << c.price;
    }
}
