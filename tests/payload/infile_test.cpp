/*
 * Writes unlocker files from a PayloadSpec, sound or damaged on purpose, and reads them back
 * through TInfile. The layout the tests rely on is an image, a 477-byte header, the text, an extra
 * block, a logo, the item records with their data, and a four-byte trailer holding the distance
 * from the payload's start to the file's end. A reader is opened first, which checks header, text
 * size and extra block; ReopenAtItems then starts the walk by NextItem and ReadItemData, and
 * VerifyChecksum comes after that walk. Logo and item faults therefore show up later than Open.
 */
#include "payload/infile.h"
#include "payload/payload_layout.h"

#include "support/payload_builder.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include <cstring>
#include <functional>
#include <optional>

using support::BuildUnlocker;
using support::PayloadItemSpec;
using support::PayloadSpec;
using payload::ItemKind;
using payload::ItemStatus;
using payload::ItemStep;
using payload::TInfile;

namespace {

// The reader's message for a failure, or "" for success.
std::string Message(const platform::Status& status) { return status ? "" : status.GetError().Describe(); }

class InfileTest : public support::IsolatedTest {
protected:
    // The path is the same on each call, so a new plan takes the place of the unlocker written
    // before it in the same test.
    std::string Write(const PayloadSpec& plan) {
        return support::WriteUnlocker(env_.Root() / "unlocker", plan);
    }
    // The message Open gives, or "" when it succeeds.
    std::string OpenMessage(const PayloadSpec& plan, std::int32_t maxTextSize) {
        // maxTextSize is the reader's limit, not part of the file: the same plan can open under
        // one limit and fail under another.
        TInfile reader(Write(plan), maxTextSize);
        return Message(reader.Open());
    }
};

// Gives the fields distinct values, so a reader that mixes up two offsets fails. It carries no
// extra block, logo or checksum; tests that need one add it.
PayloadSpec FullSpec() {
    PayloadSpec s;
    s.installSize = 123456;
    // Bits 0 and 2 are set, which the reader must report as Visa and Amex, with MasterCard and
    // Discover off.
    s.cardFlags = 0x0005;
    s.runOption = 3;
    // Bits 1 and 2: order by fax and by email, not by phone.
    s.orderMethods = 0x0006;
    s.folderName = "TIDES";
    s.publisherName = "Tessaline Software Limited";
    s.voicePhone = "+1 555 0142 7700";
    s.faxPhone = "+1 555 0142 7701";
    s.emailAddress = "orders@tessaline.example";
    s.productCode = "TIDE-10";
    s.productName = "Tide Table";
    s.priceText = "1 9.95";
    s.cardKey = "our key";
    s.text = "Line one\r\nLine two";
    return s;
}

}  // namespace

TEST_F(InfileTest, ReadsEveryHeaderField) {
    TInfile r(Write(FullSpec()), 1024);
    ASSERT_TRUE(r.Open());
    EXPECT_EQ(r.InstallSize(), 123456u);
    EXPECT_EQ(r.RunOption(), 3);
    EXPECT_EQ(r.FolderName(), "TIDES");
    EXPECT_EQ(r.PublisherName(), "Tessaline Software Limited");
    EXPECT_EQ(r.VoicePhone(), "+1 555 0142 7700");
    EXPECT_EQ(r.FaxPhone(), "+1 555 0142 7701");
    EXPECT_EQ(r.EmailAddress(), "orders@tessaline.example");
    EXPECT_EQ(r.ProductCode(), "TIDE-10");
    EXPECT_EQ(r.ProductName(), "Tide Table");
    EXPECT_EQ(r.PriceText(), "1 9.95");
    EXPECT_EQ(r.CardKey(), "our key");
    EXPECT_TRUE(r.CardVisa());
    EXPECT_FALSE(r.CardMasterCard());
    EXPECT_TRUE(r.CardAmex());
    EXPECT_FALSE(r.CardDiscover());
    EXPECT_FALSE(r.OrderByPhone());
    EXPECT_TRUE(r.OrderByFax());
    EXPECT_TRUE(r.OrderByEmail());
    EXPECT_EQ(r.ReadText(), "Line one\r\nLine two");
    // The text is 18 characters, 8 + 2 + 8, and its NUL makes 19. With no extra block or logo, the
    // items follow at once.
    EXPECT_EQ(r.ItemStart(), r.PayloadStart() + 477 + 19);
}

TEST_F(InfileTest, HeaderSurvivesDecodeAndEncodeByteForByte) {
    PayloadSpec s = FullSpec();
    const std::string file = BuildUnlocker(s);
    char bytes[payload::kHeaderSize];
    // The payload begins where the image ends, so the header is copied from that offset.
    std::memcpy(bytes, file.data() + s.image.size(), sizeof bytes);
    bytes[0] = 'r';   // reserved bytes come back too
    bytes[8] = 'x';
    char again[payload::kHeaderSize];
    // Decode and Encode must carry over bytes that have no meaning to the reader as well, or
    // rewriting a header would lose them.
    payload::TPayloadHeader::Decode(bytes).Encode(again);
    EXPECT_EQ(std::string(bytes, sizeof bytes), std::string(again, sizeof again));
}

TEST_F(InfileTest, FieldsWithoutTheirNulAreCutToTheirCapacity) {
    PayloadSpec s;
    std::string file = BuildUnlocker(s);
    const std::size_t at = s.image.size() + 183;  // productName, 28 bytes
    // Fills the whole field, NUL included, so nothing inside it ends the string. The reader must
    // stop at 27 characters, keeping the 28th place for the NUL, rather than run on into the next
    // field.
    for (std::size_t i = 0; i < 28; ++i) file[at + i] = 'N';
    const auto path = env_.Root() / "unlocker";
    support::WriteFileBytes(path, file);
    TInfile r(path.string(), 1024);
    ASSERT_TRUE(r.Open());
    EXPECT_EQ(r.ProductName(), std::string(27, 'N'));
    EXPECT_EQ(r.CardKey(), "Tessaline order desk");  // none carried: the shared default
}

TEST_F(InfileTest, DamagedPayloadsGiveTheirMessage) {
    const std::string bad = "Unlocker is corrupted. ";
    // Each plan comes from a lambda called on the spot, changing one thing in a default spec. The
    // text sizes count the NUL: 1023 characters make 1024 and just fit a limit of 1024, while 1024
    // characters make 1025 and fail there but pass under 8192. A trailer of 400 is shorter than
    // the 477-byte header.
    const struct Case {
        const char* what;
        std::int32_t maxText;
        PayloadSpec plan;
        std::string message;
    } cases[] = {
        {"zero trailer", 8192, [] { PayloadSpec s; s.trailer = 0; return s; }(), bad + "Header is bad."},
        {"length past the file", 8192, [] { PayloadSpec s; s.trailer = 1u << 30; return s; }(),
         bad + "Cannot find data."},
        {"header short", 8192, [] { PayloadSpec s; s.trailer = 400; return s; }(), bad + "Header is bad."},
        {"textSize 0", 8192, [] { PayloadSpec s; s.textSize = 0; return s; }(), bad + "Text size is bad."},
        {"textSize negative", 8192, [] { PayloadSpec s; s.textSize = -1; return s; }(),
         bad + "Text size is bad."},
        {"1024 in 1024", 1024, [] { PayloadSpec s; s.text = std::string(1023, 't'); return s; }(), ""},
        {"1025 in 1024", 1024, [] { PayloadSpec s; s.text = std::string(1024, 't'); return s; }(),
         bad + "Text size is bad."},
        {"1025 in 8192", 8192, [] { PayloadSpec s; s.text = std::string(1024, 't'); return s; }(), ""},
        {"8192 in 8192", 8192, [] { PayloadSpec s; s.text = std::string(8191, 't'); return s; }(), ""},
        {"8193 in 8192", 8192, [] { PayloadSpec s; s.text = std::string(8192, 't'); return s; }(),
         bad + "Text size is bad."},
    };
    for (const Case& c : cases) EXPECT_EQ(OpenMessage(c.plan, c.maxText), c.message) << c.what;
}

// The extra block: this kit's entries are read, another packer's block and unknown entries
// are passed over, and an entry that does not fit is damage.
TEST_F(InfileTest, ExtraBlockEntries) {
    const std::string key(32, '\x5A');
    const std::string sum(16, '\x01');
    // An entry is a four-byte tag, a four-byte length and the value, so the key's entry takes 4 +
    // 4 + 32 = 40 bytes. Cut to 20, it still announces 32 bytes but holds 12; the unknown entry
    // cut to 8 announces one byte and holds none.
    const auto entry = [](std::string tag, std::string value) {
        char length[4];
        payload::PutU32(length, std::uint32_t(value.size()));
        return tag + std::string(length, 4) + value;
    };
    const std::string bad = "Unlocker is corrupted. Extra block is bad.";
    const struct {
        const char* what;
        std::string extra;
        // Overrides the size recorded for the block. The last case claims 1 << 19 = 524288 bytes
        // for a block of four.
        std::optional<std::int32_t> extraSize;
        std::string message;   // empty: opens
        bool hasKey;
        // The expected 12 is the magic's 4 bytes plus the entry's tag and length, 4 each.
        std::int64_t sumAt;    // offset of the checksum in the block, -1 none
    } cases[] = {
        {"none", "", {}, "", false, -1},
        {"the public key", "KITX" + entry("CPK1", key), {}, "", true, -1},
        {"the key after an unknown entry", "KITX" + entry("ZZZ9", "later") + entry("CPK1", key), {}, "", true, -1},
        {"checksum and key", "KITX" + entry("SUM1", sum) + entry("CPK1", key), {}, "", true, 12},
        {"magic alone", "KITX", {}, "", false, -1},
        {"another packer's block", "ABCD" + entry("CPK1", key), {}, "", false, -1},
        {"an entry running past the block", "KITX" + entry("CPK1", key).substr(0, 20), {}, bad, false, -1},
        {"a length past the block", "KITX" + entry("ZZZ9", "x").substr(0, 8) , {}, bad, false, -1},
        {"a key of 31 bytes", "KITX" + entry("CPK1", key.substr(1)), {}, bad, false, -1},
        {"a checksum of 17 bytes", "KITX" + entry("SUM1", sum + "x"), {}, bad, false, -1},
        {"a stray byte after the entries", "KITX" + entry("CPK1", key) + "x", {}, bad, false, -1},
        {"the block past the payload", "KITX", 1 << 19, bad, false, -1},
    };
    for (const auto& c : cases) {
        PayloadSpec plan;
        plan.extra = c.extra;
        plan.extraSize = c.extraSize;
        TInfile r(Write(plan), 1024);
        EXPECT_EQ(Message(r.Open()), c.message) << c.what;
        // After a failed Open there are no extras or items to look at.
        if (!c.message.empty()) continue;
        EXPECT_EQ(r.Extras().cardPublicKey.has_value(), c.hasKey) << c.what;
        if (c.hasKey) {
            const auto& got = *r.Extras().cardPublicKey;
            EXPECT_EQ(std::string(got.begin(), got.end()), key) << c.what;
        }
        EXPECT_EQ(r.Extras().checksumOffset, c.sumAt) << c.what;
        // The items are found behind the block all the same.
        ASSERT_TRUE(r.ReopenAtItems()) << c.what;
        // PROGRAM is the item a default spec carries. Reaching it proves the block was stepped
        // over by its full size, also when its entries were not understood.
        const ItemStep step = r.NextItem();
        ASSERT_EQ(step.status, ItemStatus::Item) << c.what;
        EXPECT_EQ(step.item.name, "PROGRAM") << c.what;
    }
}

TEST_F(InfileTest, FilesTooShortForATrailerOrMissing) {
    const auto path = env_.Root() / "tiny";
    // Two bytes cannot hold the four-byte trailer. That is reported as corruption, while a file
    // that cannot be opened gets a message with its path.
    support::WriteFileBytes(path, "ab");
    TInfile tiny(path.string(), 1024);
    EXPECT_EQ(Message(tiny.Open()), "Unlocker is corrupted. Cannot find data.");
    const std::string missing = (env_.Root() / "nowhere").string();
    TInfile none(missing, 1024);
    EXPECT_EQ(Message(none.Open()), "Error opening unlocker: " + missing);
}

TEST_F(InfileTest, TextLackingItsNulEndsWithItsBlock) {
    PayloadSpec s;
    s.text = "abc";
    // Three bytes leave out the NUL, which would make it four. ReadText must end at the block's
    // size and not search on for a NUL.
    s.textSize = 3;
    TInfile r(Write(s), 1024);
    ASSERT_TRUE(r.Open());
    EXPECT_EQ(r.ReadText(), "abc");
}

TEST_F(InfileTest, LogoWhoseStartLiesBeforeTheFileIsFatal) {
    PayloadSpec s;
    s.logo = support::MakeBitmap({});
    // The negative size cancels exactly what lies before the extra block: image, header, text and
    // NUL. A logo start reckoned behind that block comes to 0. Open lets this pass, and LoadLogo
    // returns an error instead of an empty logo.
    s.extraSize = -static_cast<std::int32_t>(s.image.size() + 477 + s.text.size() + 1);
    TInfile r(Write(s), 1024);
    ASSERT_TRUE(r.Open());
    const auto logo = r.LoadLogo();
    ASSERT_FALSE(logo) << "no error";
    EXPECT_EQ(logo.GetError().Describe(), "Unlocker is corrupted. Cannot load logo.");
}

TEST_F(InfileTest, LogoIsReadFromItsBlockOnly) {
    // damage changes the spec before it is written. A size 5000 too large still shows the logo,
    // because the bitmap itself is whole; one that is 10 short loses pixel bytes and gives none.
    const struct { const char* what; std::function<void(PayloadSpec&)> damage; bool shown; } cases[] = {
        {"whole", [](PayloadSpec&) {}, true},
        {"logoSize 0", [](PayloadSpec& s) { s.logoSize = 0; }, false},
        {"logoSize past the file", [](PayloadSpec& s) { s.logoSize = std::int32_t(s.logo.size()) + 5000; }, true},
        // More than any logo the unlocker takes: no logo, and nothing of it is read.
        {"logoSize beyond any logo", [](PayloadSpec& s) { s.logoSize = 0x7FFFFFFF; }, false},
        {"logoSize negative", [](PayloadSpec& s) { s.logoSize = -20; }, false},
        {"block cut inside the bits", [](PayloadSpec& s) { s.logoSize = std::int32_t(s.logo.size()) - 10; }, false},
    };
    for (const auto& c : cases) {
        PayloadSpec s;
        // Bitmap rows are padded to four bytes, so 3 rows of 5 pixels take 3 * 8 = 24 bytes, and a
        // cut of 10 falls among them.
        s.logo = support::MakeBitmap({.width = 5, .height = 3, .bitsPerPixel = 8});
        c.damage(s);
        TInfile r(Write(s), 1024);
        ASSERT_TRUE(r.Open());
        // These sizes must give an empty logo, not an error: Value() is taken without a test, and
        // a bad logo does not keep the unlocker from starting.
        const auto logo = r.LoadLogo().Value();
        EXPECT_EQ(logo.has_value(), c.shown) << c.what;
        if (logo) {
            EXPECT_EQ(logo->Width(), 5) << c.what;
        }
    }
}

TEST_F(InfileTest, WalksItemsToTheEndMark) {
    PayloadSpec s;
    // This does not begin with the KITX magic, so Open passes over it as another packer's block.
    s.extra = "skipped unread";
    s.logo = support::MakeBitmap({});
    s.items = {
        {false, "TIDES", "#!/bin/sh\necho tides\n", 0x5A2B6C3D, {}, {}},
        {true, "\\DOCS", "", 7, {}, {}},
        {false, "DOCS\\README.TXT", std::string(5000, 'r'), 9, {}, {}},
    };
    TInfile r(Write(s), 1024);
    ASSERT_TRUE(r.Open());
    // The item position found by Open has to outlast Close, as ReopenAtItems opens the file again
    // and goes straight there.
    r.Close();
    ASSERT_TRUE(r.ReopenAtItems());
    std::string data;
    char buffer[2048];
    ItemStep step = r.NextItem();
    ASSERT_EQ(step.status, ItemStatus::Item);
    EXPECT_EQ(step.item.name, "TIDES");
    EXPECT_EQ(step.item.kind, ItemKind::File);
    EXPECT_EQ(step.item.size, 21u);
    EXPECT_EQ(step.item.timeStamp, 0x5A2B6C3Du);
    while (std::size_t n = r.ReadItemData(buffer, sizeof buffer)) data.append(buffer, n);
    EXPECT_EQ(data, "#!/bin/sh\necho tides\n");
    // The first item's data was read to its end, so the next record starts here. The folder after
    // it has no data to read.
    step = r.NextItem();
    ASSERT_EQ(step.status, ItemStatus::Item);
    EXPECT_EQ(step.item.name, "\\DOCS");
    EXPECT_EQ(step.item.kind, ItemKind::Folder);
    step = r.NextItem();
    ASSERT_EQ(step.status, ItemStatus::Item);
    EXPECT_EQ(step.item.name, "DOCS\\README.TXT");
    data.clear();
    std::size_t chunks = 0;
    while (std::size_t n = r.ReadItemData(buffer, sizeof buffer)) data.append(buffer, n), ++chunks;
    EXPECT_EQ(data, std::string(5000, 'r'));
    // 5000 bytes through a 2048-byte buffer come as 2048, 2048 and 904: the buffer is filled each
    // time until the rest is smaller.
    EXPECT_EQ(chunks, 3u);
    EXPECT_EQ(r.NextItem().status, ItemStatus::End);
    // At the end mark the reader stands exactly at the block's end, with nothing left over.
    EXPECT_EQ(r.Position(), r.BlockEnd());
}

TEST_F(InfileTest, OneItemThenTheEndMark) {
    PayloadSpec s;
    // The last field is the record's moreItems; 0 marks this item as the last one.
    s.items = {{false, "ONLY", "x", 0, {}, 0}};
    TInfile r(Write(s), 1024);
    ASSERT_TRUE(r.Open());
    ASSERT_TRUE(r.ReopenAtItems());
    const ItemStep step = r.NextItem();
    ASSERT_EQ(step.status, ItemStatus::Item);
    EXPECT_EQ(step.item.name, "ONLY");
    // The unread data is skipped; the record's moreItems 0 ends the list.
    EXPECT_EQ(r.NextItem().status, ItemStatus::End);
}

TEST_F(InfileTest, NoItemRecordFailsTheFirstNextItem) {
    PayloadSpec s;
    // A default spec has an item, so it must be removed. The end of the list is told by an item's
    // record, so a payload without any record is unreadable, not an empty list.
    s.items.clear();
    TInfile r(Write(s), 1024);
    ASSERT_TRUE(r.Open());
    ASSERT_TRUE(r.ReopenAtItems());
    EXPECT_EQ(r.NextItem().status, ItemStatus::Unreadable);
}

TEST_F(InfileTest, DataCutShortDeliversWhatThereIsThenZero) {
    PayloadSpec s;
    s.items = {{false, "BIG", std::string(3000, 'd'), 0, {}, {}}};
    // Takes 1000 bytes off the end of the data while the record still says 3000, so 2000 remain.
    // The item's size is reported as recorded; the shortfall shows only in what ReadItemData
    // returns.
    s.cutTail = 1000;
    TInfile r(Write(s), 1024);
    ASSERT_TRUE(r.Open());
    ASSERT_TRUE(r.ReopenAtItems());
    const ItemStep step = r.NextItem();
    ASSERT_EQ(step.status, ItemStatus::Item);
    EXPECT_EQ(step.item.size, 3000u);
    char buffer[2048];
    std::size_t total = 0;
    while (std::size_t n = r.ReadItemData(buffer, sizeof buffer)) total += n;
    EXPECT_EQ(total, 2000u);  // never the trailer's bytes
    EXPECT_EQ(r.ReadItemData(buffer, sizeof buffer), 0u);
    // The record claims another item, but the file has ended.
    s.items = {{false, "A", "a", 0, {}, 1}};
    // The cut is undone, so the false moreItems is the one fault left. The first item reads
    // normally and the next call must say Unreadable, not End.
    s.cutTail = 0;
    TInfile again(Write(s), 1024);
    ASSERT_TRUE(again.Open());
    ASSERT_TRUE(again.ReopenAtItems());
    ASSERT_EQ(again.NextItem().status, ItemStatus::Item);
    EXPECT_EQ(again.NextItem().status, ItemStatus::Unreadable);
}

TEST_F(InfileTest, ReopenFailsWhenTheItemsLieBeforeTheFile) {
    PayloadSpec s;
    // Puts the items' start before the file's first byte. Open accepts the negative size, and the
    // failure comes from ReopenAtItems.
    s.extraSize = -1000000;
    TInfile r(Write(s), 1024);
    ASSERT_TRUE(r.Open());
    EXPECT_FALSE(r.ReopenAtItems());
}

namespace {

// The walk an installer makes: every item's data read through, then the verdict.
payload::ChecksumVerdict WalkAndVerify(TInfile& r, bool readData = true) {
    if (!r.ReopenAtItems()) return payload::ChecksumVerdict::Damaged;
    // Seven bytes split even short items, as "main program" into 7 and 5, so the checksum is fed
    // in uneven pieces.
    char buffer[7];
    while (r.NextItem().status == ItemStatus::Item)
        while (readData && r.ReadItemData(buffer, sizeof buffer)) {}
    return r.VerifyChecksum();
}

}  // namespace

TEST_F(InfileTest, ChecksumCoversEveryByteOfThePayload) {
    PayloadSpec plan = FullSpec();
    plan.checksum = true;
    plan.logo = support::MakeBitmap({.width = 4, .height = 4});
    plan.items = {{false, "MAIN", "main program", 0}, {true, "\\DOCS", "", 0},
                  {false, "DOCS\\README", "read me", 0}};
    const std::string whole = BuildUnlocker(plan);
    const std::size_t payload = support::PayloadOffset(plan);
    // Returns a copy of the sound file with one bit changed, so the cases do not affect each
    // other. On the first letter of "read me" it gives "Read me".
    const auto flip = [&](std::size_t at) {
        std::string s = whole;
        s[at] = static_cast<char>(s[at] ^ 0x20);
        return s;
    };
    std::string moved = whole;   // a byte slipped in before the trailer, the trailer moved on
    // Goes in before the last four bytes, so the trailer stays last. Adding 1 to it makes up for
    // the longer file, and the payload's start is found where it was; without that, Open could
    // fail before the checksum is tried.
    moved.insert(moved.size() - 4, "x");
    payload::PutU32(moved.data() + moved.size() - 4, payload::GetU32(whole.data() + whole.size() - 4) + 1);
    // Behind the text and its NUL lies the extra block: 4 bytes of magic, 8 of tag and length, and
    // the 16-byte checksum. The logo starts after these 28 bytes.
    const std::size_t logoAt = payload + 477 + plan.text.size() + 1 + 4 + 8 + 16;
    const struct { const char* what; std::string file; payload::ChecksumVerdict verdict; } cases[] = {
        {"whole", whole, payload::ChecksumVerdict::Matches},
        {"a header byte", flip(payload + 183), payload::ChecksumVerdict::Damaged},
        {"a text byte", flip(payload + 477 + 2), payload::ChecksumVerdict::Damaged},
        {"a logo byte", flip(logoAt + 60), payload::ChecksumVerdict::Damaged},
        {"an item's data", flip(whole.find("read me")), payload::ChecksumVerdict::Damaged},
        {"an item record", flip(whole.find("MAIN") + 1), payload::ChecksumVerdict::Damaged},
        {"the trailer moved", moved, payload::ChecksumVerdict::Damaged},
        {"the image changed", flip(2), payload::ChecksumVerdict::Matches},
    };
    const auto path = env_.Root() / "unlocker";
    for (const auto& c : cases) {
        support::WriteFileBytes(path, c.file);
        TInfile r(path.string(), 8192);
        // Open must succeed on the damaged files too, as this kind of damage is found by the walk
        // and the checksum. The image lies outside the checksum, so the case that changes it still
        // matches.
        ASSERT_TRUE(r.Open());
        ASSERT_TRUE(r.Extras().checksum) << c.what;
        EXPECT_EQ(WalkAndVerify(r), c.verdict) << c.what;
        // Data a walk leaves unread is read for the checksum all the same.
        TInfile skipping(path.string(), 8192);
        ASSERT_TRUE(skipping.Open());
        EXPECT_EQ(WalkAndVerify(skipping, false), c.verdict) << c.what << " (data skipped)";
    }

    // An older packer's payload has no checksum to verify.
    plan.checksum = false;
    TInfile older(Write(plan), 8192);
    ASSERT_TRUE(older.Open());
    EXPECT_EQ(WalkAndVerify(older), payload::ChecksumVerdict::None);
}

// The header's mark says a checksum is there: damage to the extra block, or the block
// taken away, does not pass for an older packer's payload without one.
TEST_F(InfileTest, ChecksumMarkWithoutAChecksumIsDamage) {
    PayloadSpec plan = FullSpec();
    plan.checksum = true;
    const std::string whole = BuildUnlocker(plan);
    const std::size_t extraAt = support::PayloadOffset(plan) + 477 + plan.text.size() + 1;
    // These two checks pin the offsets before bytes are overwritten there. If the layout shifted,
    // the edits below would damage something else and the test could pass for the wrong reason.
    // Byte 6 of the header is the checksum mark.
    ASSERT_EQ(whole.substr(extraAt, 4), "KITX");
    ASSERT_EQ(whole[support::PayloadOffset(plan) + 6], '\1');
    std::string zeroedMark = whole;
    // Without its magic the block looks like another packer's, which would be passed over if the
    // header had no mark.
    zeroedMark.replace(extraAt, 4, std::string(4, '\0'));
    std::string otherTag = whole;
    // An unknown tag is skipped as well in an unmarked payload. The length is left as it was, so
    // the entry itself still fits.
    otherTag.replace(extraAt + 4, 4, "SUMX");
    PayloadSpec markOnly = FullSpec();
    markOnly.checksumMark = true;
    const auto path = env_.Root() / "unlocker";
    for (const auto& [what, file] : {std::pair<const char*, std::string>{"the extra block's mark zeroed", zeroedMark},
                                     {"the checksum entry renamed", otherTag},
                                     {"a mark and no extra block", BuildUnlocker(markOnly)}}) {
        support::WriteFileBytes(path, file);
        TInfile r(path.string(), 8192);
        EXPECT_EQ(Message(r.Open()), "Unlocker is corrupted. Extra block is bad.") << what;
    }
}

// One damaged logo size in a large unlocker: the logo is no logo, and the start-up (and
// the packer's list) reads nothing of the gigabyte behind it. Run in a child of its own,
// whose peak memory tells what was read.
TEST_F(InfileTest, HugeLogoSizeInALargeUnlockerReadsNothing) {
    PayloadSpec plan = FullSpec();
    // 2147483647 bytes, about twice the length of the file built below.
    plan.logoSize = 0x7FFFFFFF;
    // The trailer must come last in the file, so it is left out here and written once the file has
    // its full length.
    plan.noTrailer = true;
    const std::string head = BuildUnlocker(plan);
    const auto path = env_.Root() / "large-unlocker";
    support::WriteFileBytes(path, head);
    // A sparse gigabyte stands for the product's items.
    const std::int64_t length = std::int64_t(1) << 30;
    // Growing the file leaves a hole that reads as zeros and takes almost no disk space. Four
    // bytes are held back so that the trailer brings the length to exactly 1 << 30.
    ASSERT_EQ(::truncate(path.c_str(), length - 4), 0);
    char trailer[4];
    // The distance from the payload's start to the file's end, the trailer's own four bytes
    // included.
    payload::PutU32(trailer, std::uint32_t(length - std::int64_t(support::PayloadOffset(plan))));
    {
        // The stream is closed before the fork, so the trailer has left its buffer by the time the
        // child opens the file.
        std::FILE* f = std::fopen(path.c_str(), "ab");
        ASSERT_TRUE(f);
        ASSERT_EQ(std::fwrite(trailer, 1, 4, f), 4u);
        std::fclose(f);
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves by _exit and uses no test macros: a normal return would run the remaining
    // tests and exit handlers a second time in the copy.
    if (child == 0) {
        TInfile r(path.string(), 8192);
        if (!r.Open()) ::_exit(1);
        const auto loaded = r.LoadLogo();
        // An error counts as a logo here, so the child succeeds only if LoadLogo gave a plain
        // empty result.
        const bool logo = !loaded || loaded->has_value();
        // The limit used below, 512 * 1024, is 512 MiB, half the file's length.
        rusage usage {};
        ::getrusage(RUSAGE_SELF, &usage);
        // Kilobytes: far less than the gigabyte, whatever the test program itself takes.
        ::_exit(!logo && usage.ru_maxrss < 512 * 1024 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit status to read, so WIFEXITED is asked first.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}
