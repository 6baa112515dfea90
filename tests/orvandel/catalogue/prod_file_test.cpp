/*
 * Tests the product file: records of 1092 bytes, read into a sorted list and changed in place on
 * disk. A change ends in one of three ways: made, refused with a message to the user interface, or
 * failed with an error the caller gets. A product to be updated or removed must carry the place it
 * was read from, because older files may hold equal codes. In-place changes go through a journal
 * beside the file, which the next opening completes or drops, and a lock lets several processes
 * write to one file.
 */
#include "catalogue/prod_file.h"
#include "support/product_builder.h"
#include "testsupport/recording_desk_ui.h"

#include "support/mode_bits.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <vector>

using orvandel::DeskSettings;
using orvandel::Made;
using orvandel::ProductRecord;
using orvandel::TProdFile;
using support::ReadFileBytes;
using support::WriteFileBytes;

namespace {

using RecordingUi = testsupport::RecordingDeskUi;

using support::HeldToModeBits;
using support::Product;

// A change refused (its reason shown), not one that failed to read or write the file.
bool Refused(const platform::Result<orvandel::Change>& change) {
    // An error result converts to false, so a failed change is not counted as refused, and the
    // value is read after that check.
    return change && *change == orvandel::Change::kRefused;
}

// The record as Load would give it from its place in the file.
ProductRecord At(ProductRecord r, std::size_t place) {
    r.Place = place;
    return r;
}

std::string Bytes(const ProductRecord& r) {
    const auto b = r.Encode();
    return std::string(b.data(), b.size());
}

class ProdFileTest : public support::IsolatedTest {
protected:
    // By code unless a test says otherwise. The file looks at these settings when it sorts, not
    // just when it is made, so tests may change Sort on an open catalogue.
    ProdFileTest() { settings_.Sort = 0; }
    std::filesystem::path Folder() const { return env_.Home() / "data"; }
    std::string Path() const { return (Folder() / "product.dat").string(); }
    std::vector<std::string> Codes(const TProdFile& f) const {
        std::vector<std::string> out;
        for (std::size_t i = 0; i < f.Count(); ++i) out.push_back(f.Items(i).Code);
        return out;
    }
    DeskSettings settings_;
    // Refusals land in messages, a read failure while opening in errors, so tests can tell the two
    // apart.
    RecordingUi ui_;
};

}  // namespace

TEST(ProductRecordLayout, EncodesTheFieldsAtTheirOffsets) {
    ProductRecord r = Product("KT100", "Kettle", "19.95", "one\r\ntwo");
    r.Reserved = 0x1234;
    const std::string b = Bytes(r);
    // 2 bytes for Reserved, low byte first; 32 for the name, 16 for the price and 16 for the code,
    // with a length byte in front of the text; 2 for the description's length and 1024 for its
    // text: 2 + 32 + 16 + 16 + 2 + 1024 = 1092.
    ASSERT_EQ(b.size(), 1092u);
    EXPECT_EQ(b.substr(0, 2), "\x34\x12");
    EXPECT_EQ(b.substr(2, 7), "\x06Kettle");
    // The literal is split because a hex escape runs on through following hex digits and would
    // swallow the 19 of 19.95.
    EXPECT_EQ(b.substr(34, 6), "\x05" "19.95");
    EXPECT_EQ(b.substr(50, 6), "\x05KT100");
    // The 8 is 3 + 2 + 3 bytes, the line break counted as two. The string's size is given because
    // its second byte is zero and would end it early.
    EXPECT_EQ(b.substr(66, 2), std::string("\x08\x00", 2));
    EXPECT_EQ(b.substr(68, 9), std::string("one\r\ntwo\0", 9));
    const ProductRecord back = ProductRecord::Decode(b.data());
    EXPECT_EQ(back.Code, "KT100");
    EXPECT_EQ(back.Name, "Kettle");
    EXPECT_EQ(back.Price, "19.95");
    EXPECT_EQ(back.Description, "one\r\ntwo");
}

TEST(ProductRecordLayout, CutsTextsToTheirFields) {
    ProductRecord r = Product(std::string(20, 'C'), std::string(40, 'N'), std::string(20, '9'),
                              std::string(2000, 'd'));
    const ProductRecord back = ProductRecord::Decode(Bytes(r).data());
    EXPECT_EQ(back.Code.size(), 15u);
    EXPECT_EQ(back.Name.size(), 31u);
    EXPECT_EQ(back.Price.size(), 15u);
    EXPECT_EQ(back.Description.size(), 1023u);
}

TEST_F(ProdFileTest, MissingFolderAndFileAreCreated) {
    TProdFile f(Path(), settings_, ui_);
    EXPECT_TRUE(ui_.messages.empty());
    EXPECT_EQ(f.Count(), 0u);
    EXPECT_EQ(ReadFileBytes(Path()), "");
}

TEST_F(ProdFileTest, OnlyTheLastFolderLevelIsCreated) {
    const std::string deep = (env_.Home() / "a" / "b" / "product.dat").string();
    TProdFile f(deep, settings_, ui_);
    EXPECT_EQ(ui_.messages, std::vector<std::string>{"Error opening " + deep});
    EXPECT_TRUE(Refused(f.Add(Product("AB123"))));
    EXPECT_FALSE(std::filesystem::exists(env_.Home() / "a"));
}

TEST_F(ProdFileTest, AReadErrorIsShownAndLeavesTheCatalogueAsItWas) {
    // Reading a process's own memory at offset 0 fails with an I/O error: a disk that
    // opens the file but cannot read it.
    std::filesystem::create_directory(Folder());
    std::filesystem::create_symlink("/proc/self/mem", Path());
    TProdFile f(Path(), settings_, ui_);
    ASSERT_EQ(ui_.errors.size(), 1u);
    EXPECT_EQ(ui_.errors[0].rfind("Cannot read " + Path() + ": ", 0), 0u) << ui_.errors[0];
    EXPECT_EQ(f.Count(), 0u);

    // A later load that fails keeps what the last good one read.
    std::filesystem::remove(Path());
    WriteFileBytes(Path(), Bytes(Product("AAAAA")) + Bytes(Product("BBBBB")));
    // Load opens the path again, so the same object recovers once a readable file is there.
    ASSERT_TRUE(f.Load());
    ASSERT_EQ(f.Count(), 2u);
    std::filesystem::remove(Path());
    std::filesystem::create_symlink("/proc/self/mem", Path());
    const platform::Status failed = f.Load();
    ASSERT_FALSE(failed);
    EXPECT_EQ(orvandel::ErrorText(failed.GetError()).rfind("Cannot read " + Path() + ": ", 0), 0u);
    EXPECT_EQ(Codes(f), (std::vector<std::string>{"AAAAA", "BBBBB"}));
}

TEST_F(ProdFileTest, WhatIsNotARegularFileCannotBeOpened) {
    // Opening a FIFO for reading can wait for a writer and /dev/zero never ends, so the kind of
    // file has to be found out before it is read, or the test would hang.
    const struct { const char* what; void (*make)(const std::string&); } cases[] = {
        {"folder", [](const std::string& p) { std::filesystem::create_directory(p); }},
        {"FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }},
        {"device", [](const std::string& p) { std::filesystem::create_symlink("/dev/zero", p); }},
    };
    std::filesystem::create_directory(Folder());
    for (const auto& c : cases) {
        c.make(Path());
        RecordingUi ui;
        TProdFile f(Path(), settings_, ui);
        EXPECT_EQ(f.Count(), 0u) << c.what;
        EXPECT_TRUE(Refused(f.Add(Product("AAAAA")))) << c.what;
        EXPECT_TRUE(Refused(f.Remove(Product("AAAAA")))) << c.what;
        EXPECT_EQ(ui.messages, std::vector<std::string>(3, "Error opening " + Path())) << c.what;
        std::filesystem::remove(Path());
    }
}

TEST_F(ProdFileTest, AReadOnlyFileIsShownAndItsChangesRefused) {
    std::filesystem::create_directory(Folder());
    WriteFileBytes(Path(), Bytes(Product("BBBBB")) + Bytes(Product("AAAAA")));
    std::filesystem::permissions(Path(), std::filesystem::perms::owner_read |
                                             std::filesystem::perms::group_read |
                                             std::filesystem::perms::others_read);
    const std::string before = ReadFileBytes(Path());
    // Root may write a file whatever its mode bits say, so held has to be in place before the
    // catalogue opens it.
    HeldToModeBits held;
    TProdFile f(Path(), settings_, ui_);
    EXPECT_EQ(Codes(f), (std::vector<std::string>{"AAAAA", "BBBBB"}));
    EXPECT_TRUE(ui_.messages.empty());
    EXPECT_TRUE(Refused(f.Add(Product("CCCCC"))));
    // This record carries no place; the read-only reason has to come first, before the search for
    // a match.
    EXPECT_TRUE(Refused(f.Update(Product("AAAAA", "changed"))));
    EXPECT_TRUE(Refused(f.Remove(Product("AAAAA"))));
    const std::string tail = ": the file is read-only.";
    EXPECT_EQ(ui_.messages, (std::vector<std::string>{"Error adding product to " + Path() + tail,
                                                      "Error updating " + Path() + tail,
                                                      "Error removing record from " + Path() + tail}));
    EXPECT_EQ(ReadFileBytes(Path()), before);
}

TEST_F(ProdFileTest, AChangeCutShortByACrashIsCompletedOrDropped) {
    // What a kill in the middle of changing the second record leaves: its journal entry,
    // whole or cut, and the record itself half new.
    const std::string oldB = Bytes(Product("BBBBB", "old", "1", "old text"));
    const std::string newB = Bytes(Product("BBBBB", "new", "2", "new text"));
    // The first 500 bytes are new and the rest old, as when the write stopped partway.
    const std::string torn = newB.substr(0, 500) + oldB.substr(500);
    // Places count from 0, so 1 is the record between AAAAA and CCCCC.
    const std::string entry = orvandel::JournalEntry(1, newB.data());
    // A whole entry is written again even over an untouched record, so the change counts as made
    // once its journal is complete. A cut or altered entry is dropped, which keeps the old record.
    // The damaged row swaps one byte and keeps the length, so a check of the length would not do.
    const struct { const char* what; std::string journal, record, after; } cases[] = {
        {"journal whole, record torn", entry, torn, newB},
        {"journal whole, record untouched", entry, oldB, newB},
        {"journal cut", entry.substr(0, entry.size() - 10), oldB, oldB},
        {"journal damaged", entry.substr(0, 100) + 'x' + entry.substr(101), oldB, oldB},
    };
    std::filesystem::create_directory(Folder());
    const std::string a = Bytes(Product("AAAAA")), c3 = Bytes(Product("CCCCC"));
    const std::string journal = orvandel::JournalPath(Path());
    EXPECT_EQ(journal, (Folder() / ".product.dat.journal").string());
    for (const auto& c : cases) {
        WriteFileBytes(Path(), a + c.record + c3);
        WriteFileBytes(journal, c.journal);
        RecordingUi ui;
        TProdFile f(Path(), settings_, ui);
        // Both neighbours must come out unchanged, so the entry went to the right place.
        EXPECT_EQ(ReadFileBytes(Path()), a + c.after + c3) << c.what;
        EXPECT_FALSE(std::filesystem::exists(journal)) << c.what;
        EXPECT_TRUE(ui.messages.empty()) << c.what;
    }
}

TEST_F(ProdFileTest, ChangesLeaveNoJournalBehind) {
    TProdFile f(Path(), settings_, ui_);
    ASSERT_TRUE(Made(f.Add(Product("AAAAA"))));
    ASSERT_TRUE(Made(f.Add(Product("BBBBB"))));
    // Product gives no place, so At supplies the one the record has in the file.
    ASSERT_TRUE(Made(f.Update(At(Product("AAAAA", "changed"), 0))));
    ASSERT_TRUE(Made(f.Remove(At(Product("BBBBB"), 1))));
    ASSERT_TRUE(Made(f.Add(Product("CCCCC"))));  // into the free slot
    const std::string bytes = ReadFileBytes(Path());
    ASSERT_EQ(bytes.size(), 2 * 1092u);
    EXPECT_EQ(ProductRecord::Decode(bytes.data()).Name, "changed");
    EXPECT_EQ(bytes.substr(1092), Bytes(Product("CCCCC")));
    EXPECT_FALSE(std::filesystem::exists(orvandel::JournalPath(Path())));
}

TEST_F(ProdFileTest, TrailingPartIsNoRecordAndIsOverwrittenByAdd) {
    std::filesystem::create_directory(Folder());
    WriteFileBytes(Path(), Bytes(Product("AAAAA")) + Bytes(Product("BBBBB")) + std::string(100, 'x'));
    TProdFile f(Path(), settings_, ui_);
    EXPECT_EQ(Codes(f), (std::vector<std::string>{"AAAAA", "BBBBB"}));
    // A new record begins after the last whole one, at 2 * 1092 = 2184, over the 100 stray bytes.
    // Appending at the file's end would put it at 2284, where reading in steps of 1092 would not
    // find it.
    EXPECT_TRUE(Made(f.Add(Product("CCCCC"))));
    const std::string bytes = ReadFileBytes(Path());
    ASSERT_EQ(bytes.size(), 3 * 1092u);
    EXPECT_EQ(bytes.substr(2184), Bytes(Product("CCCCC")));
}

TEST_F(ProdFileTest, RemoveLeavesAFreeSlotThatAddReuses) {
    TProdFile f(Path(), settings_, ui_);
    for (const char* c : {"AAAAA", "BBBBB", "CCCCC"}) ASSERT_TRUE(Made(f.Add(Product(c, "n", "1", "desc"))));
    const std::string before = ReadFileBytes(Path());
    EXPECT_TRUE(Made(f.Remove(At(Product("BBBBB"), 1))));
    std::string expected = before;
    // 1092 is the start of the second record and 50 the offset of its code. A length of zero marks
    // the slot as free; name, price and description stay on disk.
    expected[1092 + 50] = '\0';  // only the code's length byte changes
    EXPECT_EQ(ReadFileBytes(Path()), expected);
    ASSERT_TRUE(f.Load());
    EXPECT_EQ(Codes(f), (std::vector<std::string>{"AAAAA", "CCCCC"}));

    EXPECT_TRUE(Made(f.Add(Product("DDDDD"))));
    const std::string after = ReadFileBytes(Path());
    ASSERT_EQ(after.size(), 3 * 1092u);
    EXPECT_EQ(after.substr(1092, 1092), Bytes(Product("DDDDD")));
}

TEST_F(ProdFileTest, CodesAreUniqueOnAdd) {
    TProdFile f(Path(), settings_, ui_);
    ASSERT_TRUE(Made(f.Add(Product("KT100", "first"))));
    // Codes differ when their case differs, though sorting treats such codes as equal.
    ASSERT_TRUE(Made(f.Add(Product("kt100", "another case"))));
    ASSERT_TRUE(Made(f.Remove(At(Product("KT100"), 0))));
    ASSERT_TRUE(Made(f.Add(Product("AB200"))));  // into the free slot before the other code
    const std::string before = ReadFileBytes(Path());
    EXPECT_TRUE(Refused(f.Add(Product("kt100", "second"))));
    EXPECT_EQ(ui_.messages, std::vector<std::string>{"A product with the code kt100 is already on file."});
    EXPECT_EQ(ReadFileBytes(Path()), before);
    ASSERT_TRUE(f.Load());
    EXPECT_TRUE(f.HasCode("AB200"));
    EXPECT_FALSE(f.HasCode("KT100"));
}

// A file written before codes were unique: each row is changed on its own, at its place.
TEST_F(ProdFileTest, EditAndRemoveActOnTheirOwnRecordAmongEqualCodes) {
    std::filesystem::create_directory(Folder());
    const std::string first = Bytes(Product("KT100", "first", "9.95"));
    const std::string second = Bytes(Product("KT100", "second", "12.50"));
    const struct { const char* what; bool remove; } cases[] = {{"edit", false}, {"remove", true}};
    for (const auto& c : cases) {
        // Written as bytes, since Add refuses a second product with the same code.
        WriteFileBytes(Path(), first + second);
        TProdFile f(Path(), settings_, ui_);
        ASSERT_EQ(f.Count(), 2u);
        settings_.Sort = 1;  // by name: "second" is the second row
        // Picks up the changed setting on the open list; the row's number in the list now comes
        // from the names, while Place still names the record in the file.
        f.Sort();
        ProductRecord row = f.Items(1);
        ASSERT_EQ(row.Name, "second");
        row.Name = "second, renamed";
        EXPECT_TRUE(Made(c.remove ? f.Remove(row) : f.Update(row))) << c.what;
        const std::string after = ReadFileBytes(Path());
        EXPECT_EQ(after.substr(0, 1092), first) << c.what;
        if (c.remove) EXPECT_TRUE(ProductRecord::IsFreeSlot(after.data() + 1092)) << c.what;
        else EXPECT_EQ(ProductRecord::Decode(after.data() + 1092).Name, "second, renamed") << c.what;
        settings_.Sort = 0;
    }
    EXPECT_TRUE(ui_.messages.empty());
}

TEST_F(ProdFileTest, NameEditWritesThePriceAsItWasRead) {
    std::filesystem::create_directory(Folder());
    // In memory 9.95 is widened to seven characters, yet a new name alone must write the four
    // characters back. A price that already had the blanks on disk keeps them, so the widened text
    // alone does not tell what to write; the price in the file does. A changed price is written as
    // given.
    const struct { const char* price; const char* newPrice; std::string stored; } cases[] = {
        {"9.95", nullptr, "\x04" "9.95"},
        {"1,234.50", nullptr, "\x08" "1,234.50"},
        {"   9.95", nullptr, "\x07" "   9.95"},  // widened by an earlier desk: as it is
        {"9.95", "12.00", "\x05" "12.00"},
    };
    for (const auto& c : cases) {
        WriteFileBytes(Path(), Bytes(Product("KT100", "Kettle", c.price)));
        TProdFile f(Path(), settings_, ui_);
        ProductRecord r = f.Items(0);
        r.Name = "Kettle, steel";
        if (c.newPrice) r.Price = c.newPrice;
        ASSERT_TRUE(Made(f.Update(r))) << c.price;
        EXPECT_EQ(ReadFileBytes(Path()).substr(34, c.stored.size()), c.stored) << c.price;
    }
}

TEST_F(ProdFileTest, NoMatchIsReportedAndChangesNothing) {
    TProdFile f(Path(), settings_, ui_);
    ASSERT_TRUE(Made(f.Add(Product("KT100"))));
    ASSERT_TRUE(Made(f.Add(Product("KT200"))));
    const std::string before = ReadFileBytes(Path());
    EXPECT_TRUE(Refused(f.Update(At(Product("kt100"), 0))));   // another code at that place
    EXPECT_TRUE(Refused(f.Update(Product("KT100"))));          // a record read from no place
    EXPECT_TRUE(Refused(f.Remove(At(Product("KT100"), 2))));   // past the end
    EXPECT_EQ(ui_.messages, (std::vector<std::string>{"Error updating " + Path(), "Error updating " + Path(),
                                                      "Error removing record from " + Path()}));
    EXPECT_EQ(ReadFileBytes(Path()), before);
}

TEST_F(ProdFileTest, AppendOnAFullDiskIsReported) {
    TProdFile f(Path(), settings_, ui_);
    ASSERT_TRUE(Made(f.Add(Product("AAAAA"))));
    {
        // The limit lets 500 bytes of the second record through, so the write stops partway and
        // the file has to be cut back to 1092. It ends with the block, before the file is read.
        support::FileSizeLimit full(1092 + 500);
        EXPECT_TRUE(Refused(f.Add(Product("BBBBB"))));
    }
    EXPECT_EQ(ui_.messages, std::vector<std::string>{"Error adding product to " + Path()});
    EXPECT_EQ(ReadFileBytes(Path()).size(), 1092u);  // no partial record left
}

// A change made in place writes its journal beside the file first; when the folder takes
// no new file, the change fails with the system's reason and leaves file and Items alone.
TEST_F(ProdFileTest, AnInPlaceWriteThatFailsIsTheErrorAndChangesNothing) {
    const struct { const char* what; platform::Result<orvandel::Change> (*change)(TProdFile&); } cases[] = {
        {"add into a free slot", [](TProdFile& f) { return f.Add(Product("CCCCC")); }},
        {"update", [](TProdFile& f) { return f.Update(At(Product("AAAAA", "changed"), 0)); }},
        {"remove", [](TProdFile& f) { return f.Remove(At(Product("AAAAA"), 0)); }},
    };
    std::filesystem::create_directory(Folder());
    // An empty code encodes as length zero, which makes this record a free slot.
    ProductRecord freed = Product("");
    const std::string before = Bytes(Product("AAAAA")) + Bytes(freed) + Bytes(Product("BBBBB"));
    for (const auto& c : cases) {
        std::filesystem::permissions(Folder(), std::filesystem::perms::owner_all);
        WriteFileBytes(Path(), before);
        RecordingUi ui;
        TProdFile f(Path(), settings_, ui);
        // Done after the catalogue is open. The file itself stays writable, but no file can be
        // created beside it, so the journal is what fails.
        std::filesystem::permissions(Folder(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        HeldToModeBits held;
        const platform::Result<orvandel::Change> changed = c.change(f);
        // False means an error, not a refusal, so nothing goes to the messages and the caller has
        // to show the reason.
        ASSERT_FALSE(changed) << c.what;
        EXPECT_EQ(orvandel::ErrorText(changed.GetError()), "Cannot write " + Path() + ": Permission denied") << c.what;
        EXPECT_TRUE(ui.messages.empty()) << c.what;
        EXPECT_EQ(ReadFileBytes(Path()), before) << c.what;
        EXPECT_EQ(Codes(f), (std::vector<std::string>{"AAAAA", "BBBBB"})) << c.what;
        EXPECT_FALSE(std::filesystem::exists(orvandel::JournalPath(Path()))) << c.what;
    }
    // Without the write right the file in the folder could not be removed afterwards.
    std::filesystem::permissions(Folder(), std::filesystem::perms::owner_all);
}

// Items holds a product as the file does, its texts cut to their fields, whether the change
// was kept in step in memory or read back; the cut name sorts like any other.
TEST_F(ProdFileTest, TextsLongerThanTheirFieldsAreHeldAsWritten) {
    TProdFile f(Path(), settings_, ui_);
    ASSERT_TRUE(Made(f.Add(Product("KT100", std::string(40, 'N'), "9.95"))));
    ASSERT_TRUE(Made(f.Add(Product("KT200", "Alpha", std::string(20, '1')))));
    ASSERT_EQ(f.Count(), 2u);
    // The name is cut from 40 characters to 31 and the price from 20 to 15, without a Load in
    // between.
    EXPECT_EQ(f.Items(0).Name, std::string(31, 'N'));
    EXPECT_EQ(f.Items(1).Price, std::string(15, '1'));
    settings_.Sort = 1;
    ASSERT_TRUE(f.Refresh());
    EXPECT_EQ(Codes(f), (std::vector<std::string>{"KT200", "KT100"}));
    const TProdFile fresh(Path(), settings_, ui_);
    ASSERT_EQ(fresh.Count(), 2u);
    for (std::size_t i = 0; i < fresh.Count(); ++i) {
        EXPECT_EQ(f.Items(i).Name, fresh.Items(i).Name) << i;
        EXPECT_EQ(f.Items(i).Price, fresh.Items(i).Price) << i;
    }
}

TEST_F(ProdFileTest, PricesAreWidenedInMemoryOnly) {
    TProdFile f(Path(), settings_, ui_);
    ASSERT_TRUE(Made(f.Add(Product("AAAAA", "n", "9.95"))));
    ASSERT_TRUE(Made(f.Add(Product("BBBBB", "n", "1,234.50"))));
    ASSERT_TRUE(f.Load());
    EXPECT_EQ(f.Items(0).Price, "   9.95");
    EXPECT_EQ(f.Items(1).Price, "1,234.50");
    EXPECT_EQ(ReadFileBytes(Path()).substr(34, 5), "\x04" "9.95");
}

TEST_F(ProdFileTest, SortsByTheChosenKey) {
    // Prices are compared as texts. Widened, 9.95 starts with more blanks than 10.00 and a blank
    // sorts before a digit, so it comes first; unwidened, the 9 would put it last. With an unknown
    // number the list stays as the file has it: ZZ300, KT100, kt200.
    const struct { std::uint16_t sort; std::vector<std::string> codes; } cases[] = {
        {0, {"KT100", "kt200", "ZZ300"}},
        {1, {"kt200", "ZZ300", "KT100"}},   // Alpha, alpha2, beta
        {2, {"ZZ300", "kt200", "KT100"}},   // 9.95, 10.00, 19.95 as widened texts
        {7, {"ZZ300", "KT100", "kt200"}},   // unknown order: file order
    };
    {
        TProdFile f(Path(), settings_, ui_);
        ASSERT_TRUE(Made(f.Add(Product("ZZ300", "alpha2", "9.95"))));
        ASSERT_TRUE(Made(f.Add(Product("KT100", "beta", "19.95"))));
        ASSERT_TRUE(Made(f.Add(Product("kt200", "Alpha", "10.00"))));
    }
    for (const auto& c : cases) {
        settings_.Sort = c.sort;
        TProdFile f(Path(), settings_, ui_);
        EXPECT_EQ(Codes(f), c.codes) << "Sort=" << c.sort;
    }
}

TEST(SortKeys, CompareAsTheCatalogueDoes) {
    // Letters compare without regard to case, so Alpha and alpha are equal and neither is greater.
    // Texts decide, not amounts: 10,000.00 comes before 2,000.00 because 1 sorts before 2.
    const struct { std::string a, b; bool greater; } cases[] = {
        {"beta", "Alpha", true}, {"alpha2", "Alpha", true}, {"Alpha", "alpha", false},
        {"kt100", "KT100", false}, {"KT100", "kt100", false}, {"abc", "ab", true},
        {"ab", "abc", false}, {"\xE9", "z", true},  // bytes above 127 sort after letters
        {"   9.95", "  19.95", false}, {"10,000.00", "2,000.00", false},
    };
    for (const auto& c : cases) EXPECT_EQ(orvandel::KeyGreater(c.a, c.b), c.greater) << c.a << " " << c.b;
}

// Alternating high and low keys at a power-of-two count made the halving-gap shell sort
// quadratic; the order must still come out right.
TEST_F(ProdFileTest, SortsAlternatingHighAndLowKeys) {
    std::filesystem::create_directory(Folder());
    std::string bytes;
    constexpr int kCount = 1024;
    // Even numbers get codes from 10000 and odd ones from 90000, both with five digits, so low and
    // high alternate in the file.
    for (int i = 0; i < kCount; ++i)
        bytes += Bytes(Product("C" + std::to_string(i % 2 == 0 ? 10000 + i : 90000 + i)));
    WriteFileBytes(Path(), bytes);
    TProdFile f(Path(), settings_, ui_);
    ASSERT_EQ(f.Count(), std::size_t{kCount});
    for (std::size_t i = 1; i < f.Count(); ++i)
        EXPECT_FALSE(orvandel::KeyGreater(f.Items(i - 1).Code, f.Items(i).Code)) << i;
}

TEST_F(ProdFileTest, SortHandlesManyEqualAndReversedKeys) {
    std::filesystem::create_directory(Folder());
    std::string bytes;
    // 100 records share 37 codes, so a code occurs two or three times, and i counts down to put
    // them in falling runs.
    for (int i = 99; i >= 0; --i) bytes += Bytes(Product("C" + std::to_string(1000 + i % 37)));
    WriteFileBytes(Path(), bytes);
    TProdFile f(Path(), settings_, ui_);
    ASSERT_EQ(f.Count(), 100u);
    for (std::size_t i = 1; i < f.Count(); ++i)
        EXPECT_FALSE(orvandel::KeyGreater(f.Items(i - 1).Code, f.Items(i).Code)) << i;
}

// The order the catalogue shows: by the key as KeyGreater compares it, products of equal
// keys in their file order.
const std::string& SortKey(const ProductRecord& r, std::uint16_t sort) {
    // Gives a reference into r, so the record has to outlive it. Anything but 0 or 1 means the
    // price here, which suits the three orders its callers use.
    return sort == 0 ? r.Code : sort == 1 ? r.Name : r.Price;
}

void SortByKeyInFileOrder(std::vector<ProductRecord>& items, std::uint16_t sort) {
    // The arguments are swapped, since the sort asks whether a comes before b, which is whether b
    // is greater. Equal keys give false both ways, and stable_sort then leaves them in file order.
    std::stable_sort(items.begin(), items.end(), [sort](const ProductRecord& a, const ProductRecord& b) {
        return orvandel::KeyGreater(SortKey(b, sort), SortKey(a, sort));
    });
}

TEST_F(ProdFileTest, SortKeepsTheFileOrderOfEqualKeys) {
    // Few distinct keys, so most are equal to many others, also when they differ in case
    // only; bytes that sort near the letters, above 127, a zero byte, prefixes of each
    // other, and keys as long as their fields. Each record's description tells it apart.
    const std::string pieces[] = {"a", "A", "b", "B", "_", "[", "{", "@", "`", "\xE9", "\xC9",
                                  std::string(1, '\0'), "z", "Z", " ", "1"};
    // A constant seed repeats the same sequence on every run, so a failure can be reproduced.
    std::mt19937 random(15);
    // About one time in three the text fills its field, otherwise it has 0 to 3 characters, which
    // makes many equal keys and prefixes.
    const auto text = [&](std::size_t most) {
        std::string t;
        const std::size_t size = random() % 3 == 0 ? most : random() % 4;
        while (t.size() < size) t += pieces[random() % std::size(pieces)];
        return t.substr(0, most);
    };
    const std::string prices[] = {"9.95", "19.95", "10,000.00", "2,000.00", "1", "", "0.5",
                                  "123456789012345", "9.95 "};
    std::vector<ProductRecord> written;
    std::string bytes;
    for (int i = 0; i < 700; ++i) {
        ProductRecord r = Product("", text(ProductRecord::kNameCapacity),
                                  prices[random() % std::size(prices)], std::to_string(i));
        // The leading K keeps the code from coming out empty, which would make the record a free
        // slot by accident.
        r.Code = "K" + text(ProductRecord::kCodeCapacity - 1);
        // Now and then a free slot, which neither sort sees.
        if (i % 50 == 7) r.Code.clear();
        bytes += Bytes(r);
        if (r.Code.empty()) continue;
        // The expected order must compare the prices in the widened form that a load gives.
        r.Price = orvandel::WidenPrice(r.Price);
        written.push_back(r);
    }
    std::filesystem::create_directory(Folder());
    WriteFileBytes(Path(), bytes);

    for (const std::uint16_t sort : {0, 1, 2}) {
        settings_.Sort = sort;
        TProdFile f(Path(), settings_, ui_);
        std::vector<ProductRecord> expected = written;
        SortByKeyInFileOrder(expected, sort);
        ASSERT_EQ(f.Count(), expected.size());
        std::size_t ties = 0;
        for (std::size_t i = 0; i < f.Count(); ++i) {
            EXPECT_EQ(f.Items(i).Description, expected[i].Description) << "Sort=" << sort << " at " << i;
            if (i > 0 && !orvandel::KeyGreater(SortKey(expected[i], sort), SortKey(expected[i - 1], sort)))
                ++ties;  // sorted: not greater is equal
        }
        EXPECT_GT(ties, 100u) << "Sort=" << sort << ": the table must hold many equal keys";
    }
}

// Items is kept in step with the desk's own changes without reading the file again: after
// every change it is exactly what a fresh Load of the file gives, in each order, equal keys
// included; a change made by another program is seen by the next change.
TEST_F(ProdFileTest, ChangesKeepItemsAsAFreshLoadGivesThem) {
    std::filesystem::create_directory(Folder());
    WriteFileBytes(Path(), "");
    // Place is compared too, since later changes find their record by it. A failed ASSERT leaves
    // this lambda and not the test, so the text in what names the step.
    const auto same = [](const TProdFile& a, const TProdFile& b, const std::string& what) {
        ASSERT_EQ(a.Count(), b.Count()) << what;
        for (std::size_t i = 0; i < a.Count(); ++i) {
            const ProductRecord& x = a.Items(i);
            const ProductRecord& y = b.Items(i);
            ASSERT_EQ(std::tie(x.Code, x.Name, x.Price, x.Description, x.Place),
                      std::tie(y.Code, y.Name, y.Price, y.Description, y.Place))
                << what << " at " << i;
        }
    };
    for (const std::uint16_t sort : {0, 1, 2}) {
        settings_.Sort = sort;
        // Each order starts with an empty catalogue, so codes can count from 10000 again.
        std::filesystem::remove(Path());
        TProdFile f(Path(), settings_, ui_);
        std::mt19937 random(sort + 7);
        // Few names and prices, so many keys are equal.
        const auto name = [&] { return std::string("Name ") + char('A' + random() % 4); };
        const auto price = [&] { return std::to_string(random() % 3) + ".95"; };
        int next = 0;
        for (int step = 0; step < 300; ++step) {
            // Below five products it adds, which also keeps the list from being empty when a
            // random row is picked by remainder.
            const int kind = f.Count() < 5 ? 0 : int(random() % 3);
            const std::string what = "Sort=" + std::to_string(sort) + " step " + std::to_string(step);
            if (kind == 0) {
                ASSERT_TRUE(Made(f.Add(Product("K" + std::to_string(10000 + next++), name(), price(), "d"))))
                    << what;
            } else if (kind == 1) {
                ProductRecord r = f.Items(random() % f.Count());
                r.Name = name();
                // About half of the updates hand back the widened price as Items gave it, the case
                // in which the file's text must stay.
                if (random() % 2) r.Price = price();
                ASSERT_TRUE(Made(f.Update(r))) << what;
            } else {
                ASSERT_TRUE(Made(f.Remove(f.Items(random() % f.Count())))) << what;
            }
            // A comparison at every tenth step and after the last; in between the list goes on
            // from its own updates, so errors would pile up and show.
            if (step % 10 == 0 || step == 299) {
                const TProdFile fresh(Path(), settings_, ui_);
                same(f, fresh, what);
            }
        }
        // Another program adds a product: the next change of this desk reads the file again.
        TProdFile other(Path(), settings_, ui_);
        // f is not told of this product; its next Add has to notice that the file changed and load
        // it before adding its own.
        ASSERT_TRUE(Made(other.Add(Product("ZZ999", "Other", "1.00", ""))));
        ASSERT_TRUE(Made(f.Add(Product("K99999", name(), price(), ""))));
        const TProdFile fresh(Path(), settings_, ui_);
        same(f, fresh, "after another program's change");
        EXPECT_TRUE(f.HasCode("ZZ999"));
    }
    EXPECT_TRUE(ui_.messages.empty());
}

namespace {

// Two desks (or a desk and a tool) adding products to one product.dat at the same time:
// each change holds the file locked, so no two pick the same free slot or the same end.
TEST_F(ProdFileTest, TwoWritersAtOnceLoseNoProduct) {
    constexpr int kAdds = 2000;
    // Gone again before the fork, so the children do not share an open file with the parent and
    // each opens its own.
    TProdFile(Path(), settings_, ui_);   // the file made
    pid_t children[2];
    for (int w = 0; w < 2; ++w) {
        children[w] = ::fork();
        ASSERT_GE(children[w], 0);
        if (children[w] == 0) {
            RecordingUi ui;
            TProdFile file(Path(), settings_, ui);
            // Test failures noted in a child do not reach the parent, so they are counted and
            // passed on as the exit status. _exit leaves without running destructors or the rest
            // of the test, which belong to the parent.
            int failed = 0;
            for (int i = 0; i < kAdds; ++i) {
                // Now and then a product goes again, so free slots are taken as well.
                const std::string code = std::string(1, char('A' + w)) + std::to_string(i);
                if (!Made(file.Add(Product(code, "Product " + code, "1.00")))) ++failed;
                if (i % 10 != 9) continue;
                // Removed as the catalogue window removes: the product as Items holds it.
                bool removed = false;
                // Stops after the removal, since that changes the list being walked.
                for (std::size_t k = 0; k < file.Count() && !removed; ++k)
                    if (file.Items(k).Code == code) removed = Made(file.Remove(file.Items(k)));
                if (!removed) ++failed;
            }
            ::_exit(failed == 0 ? 0 : 1);
        }
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    TProdFile file(Path(), settings_, ui_);
    // A tenth of the 2000 adds is taken out again by either writer: 2 * (2000 - 200) = 3600.
    EXPECT_EQ(file.Count(), std::size_t(2 * (kAdds - kAdds / 10)));
}

}  // namespace
