/*
 * Checks how the details in an unlocker's header become what the customer reads: whether the price
 * counts as free, the caption, the order file's name and the filled product record. Most tests use
 * plain strings or a product made by hand. The last writes a built unlocker to disk, and the
 * reader has to be opened before the record can be filled from it.
 */
#include "payload/infile.h"
#include "shell/product_info.h"

#include "support/payload_builder.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

using unlocker::TProductInfo;

TEST(IsFree, SignedBytesAgainstTheDigitZero) {
    // The cases fit one rule: a price is free when no byte, taken as signed, is above '0' (0x30).
    // So ':' (0x3A) is paid, '/' (0x2F) is free, and 0x80 counts as -128.
    const struct { std::string price; bool free; } cases[] = {
        {"", true}, {"0", true}, {"0.00", true}, {"000", true}, {"$0,0", true},
        {"\x80\xFF", true}, {"1", false}, {"9", false}, {"0.01", false}, {"FREE", false},
        {"19.95", false}, {"a", false}, {":", false}, {"/", true},
    };
    for (const auto& c : cases) EXPECT_EQ(unlocker::IsFreePrice(c.price), c.free) << c.price;
}

TEST(UnlockCaption, FreeAndPaid) {
    TProductInfo p;
    p.productName = "Tide Table";
    p.priceText = "0.00";
    EXPECT_EQ(unlocker::UnlockCaption(p), "Unlock Tide Table for free!");
    p.priceText = "19.95";
    EXPECT_EQ(unlocker::UnlockCaption(p), "Unlock Tide Table for just $19.95");
}

class ProductInfoTest : public support::IsolatedTest {};

TEST_F(ProductInfoTest, OrderFileNameInTheHomeFolder) {
    // The name is cut to eight bytes before other characters are dropped: "Tide Table" gives "Tide
    // Tab", then "TideTab". A full stop ends the name.
    const struct { std::string name; std::string file; } cases[] = {
        {"Tide Table", "TideTab.TXT"},
        {"Tides", "Tides.TXT"},
        {"A-B C_D 1 2 3 4", "ABCD.TXT"},
        {"Ver.2 Deluxe", "Ver.TXT"},
        {"...", ".TXT"},
        {"", ".TXT"},
        {"\xE9t\xE9 2000", "t2000.TXT"},
        {"ABCDEFGHIJ", "ABCDEFGH.TXT"},
    };
    for (const auto& c : cases) {
        TProductInfo p;
        p.productName = c.name;
        EXPECT_EQ(unlocker::MakeOrderFileName(p), env_.Home().string() + "/" + c.file) << c.name;
    }
}

TEST_F(ProductInfoTest, FilledFromTheHeaderWithoutSpacesInThePrice) {
    support::PayloadSpec s;
    s.priceText = " 1 9.9 ";
    s.productName = "Tide Table";
    s.publisherName = "Tessaline";
    s.cardFlags = 0xFFFA;   // MasterCard and Discover, other bits ignored
    s.orderMethods = 0xFFF9;  // phone only
    const auto path = env_.Root() / "u";
    support::WriteFileBytes(path, support::BuildUnlocker(s));
    payload::TInfile r(path.string(), 1024);
    ASSERT_TRUE(r.Open());
    const TProductInfo p = unlocker::FillProductInfo(r);
    EXPECT_EQ(p.priceText, "19.9");
    EXPECT_EQ(p.productName, "Tide Table");
    EXPECT_EQ(p.publisherName, "Tessaline");
    EXPECT_FALSE(p.cardVisa);
    EXPECT_TRUE(p.cardMasterCard);
    EXPECT_FALSE(p.cardAmex);
    EXPECT_TRUE(p.cardDiscover);
    EXPECT_TRUE(p.orderByPhone);
    EXPECT_FALSE(p.orderByFax);
    EXPECT_FALSE(p.orderByEmail);
    EXPECT_FALSE(p.isFree());
}
