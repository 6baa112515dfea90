/*
 * Drives the packer's command line end to end: a test packs the fixture's product, reads the file
 * back through TInfile, CheckUnlocker or the check and list commands, and compares it with what
 * went in. Refusals are tested by spoiling a field, file, argument or byte and looking for the
 * exit status and the message. Cases in a table share one fixture, so loops that spoil the product
 * folder call SetUp again and remove the folder at the end of each turn. The last test stands
 * apart and checks the DOS time conversion directly.
 */
#include "packager_fixture.h"

#include "payload/payload_report.h"

#include "payload/infile.h"
#include "payload/payload_checksum.h"

#include "platform/dos_time.h"

#include "support/payload_builder.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <sstream>
#include <tuple>

namespace fs = std::filesystem;
using support::ReadFileBytes;
using support::WriteFileBytes;

using packagertest::PackagerTest;

TEST_F(PackagerTest, PackedPayloadReadsBackFieldByField) {
    ASSERT_EQ(Pack(), 0) << err.str();
    EXPECT_EQ(err.str(), "");
    const std::string file = ReadFileBytes(out_);
    // The payload is appended: the packed file must still begin with the blank, byte for byte,
    // which puts the payload's start at the blank's length, 21.
    EXPECT_EQ(file.substr(0, fs::file_size(blank_)), ReadFileBytes(blank_));
    struct stat st {};
    ASSERT_EQ(::stat(out_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);

    payload::TInfile r(out_.string(), 1024);
    ASSERT_TRUE(r.Open());
    EXPECT_EQ(r.PayloadStart(), std::int64_t(fs::file_size(blank_)));
    EXPECT_EQ(r.PublisherName(), "Tessaline Software");
    EXPECT_EQ(r.VoicePhone(), "+1 555 0142");
    EXPECT_EQ(r.FaxPhone(), "+1 555 0143");
    EXPECT_EQ(r.EmailAddress(), "orders@tessaline.example");
    EXPECT_EQ(r.ProductCode(), "TIDE-10");
    EXPECT_EQ(r.ProductName(), "Tide Table");
    EXPECT_EQ(r.PriceText(), "19.95");
    EXPECT_EQ(r.FolderName(), "TIDES");
    EXPECT_EQ(r.RunOption(), 3);
    EXPECT_EQ(r.Header().cardFlags, payload::kCardVisa | payload::kCardAmex);
    EXPECT_EQ(r.Header().orderMethods, payload::kOrderByPhone | payload::kOrderByEmail);
    // The extra block carries the checksum alone.
    EXPECT_EQ(r.Header().extraSize, 4 + 8 + 16);
    EXPECT_TRUE(r.Extras().checksum);
    // The files tides, readme.txt and about.txt hold 21, 7 and 5 bytes; the folder docs adds
    // nothing.
    EXPECT_EQ(r.InstallSize(), 21u + 7u + 5u);
    // The card key sits NUL-terminated at offset 219 of the header.
    EXPECT_EQ(file.substr(std::size_t(r.PayloadStart()) + 219, 21), std::string("Tessaline order desk\0", 21));
    EXPECT_EQ(r.ReadText(), "Tide Table\r\nLine two\r\n");
    // The line ends became CR LF, so the lines take 10 + 2 and 8 + 2 bytes, 22 together, and the
    // end mark is the 23rd.
    EXPECT_EQ(r.Header().textSize, 23);
    const auto logo = r.LoadLogo().Value();
    ASSERT_TRUE(logo);
    EXPECT_EQ(logo->Width(), 20);

    r.Close();
    // The items are walked forward from the first one, so the reader is closed and opened again at
    // that point before NextItem is called.
    ASSERT_TRUE(r.ReopenAtItems());
    // The main item comes first although about.txt sorts before it, and a folder comes before what
    // it holds. Stored paths use backslashes and a folder's name begins with one, whatever the
    // disk uses. A kind of 1 marks a folder.
    const struct { std::string name; std::uint8_t kind; std::string data; } expected[] = {
        {"tides", 0, "#!/bin/sh\necho tides\n"},
        {"about.txt", 0, "about"},
        {"\\docs", 1, ""},
        {"docs\\readme.txt", 0, "read me"},
    };
    for (const auto& e : expected) {
        const payload::ItemStep step = r.NextItem();
        ASSERT_EQ(step.status, payload::ItemStatus::Item) << e.name;
        EXPECT_EQ(step.item.name, e.name);
        EXPECT_EQ(step.item.kind == payload::ItemKind::Folder, e.kind != 0) << e.name;
        EXPECT_EQ(step.item.size, e.data.size()) << e.name;
        char buffer[4096];
        // A read of 0 bytes ends an item's data. The folder gives 0 at once, which matches its
        // empty data in the table.
        std::string data;
        while (std::size_t n = r.ReadItemData(buffer, sizeof buffer)) data.append(buffer, n);
        EXPECT_EQ(data, e.data) << e.name;
        if (e.name == "tides") {
            // A DOS stamp holds seconds in steps of two. The fixture gives tides the even second
            // 8, so nothing is rounded away here.
            EXPECT_EQ(step.item.timeStamp, support::DosStamp(2021, 3, 4, 5, 6, 8));
        }
    }
    EXPECT_EQ(r.NextItem().status, payload::ItemStatus::End);
    // The walk has to end exactly where the block does; bytes left over would be bytes that no
    // item accounts for.
    EXPECT_EQ(r.Position(), r.BlockEnd());
}

TEST_F(PackagerTest, CardKeyFromTheFileOrTheCommandLine) {
    Set("card_key", "from the file");
    ASSERT_EQ(Pack(), 0) << err.str();
    EXPECT_EQ(payload::CheckUnlocker(out_, 8192).header.cardKey.Text(), "from the file");
    // product.ini still says "from the file", so this shows that the option wins over the field.
    ASSERT_EQ(Run({"pack", "--card-key", "on the line", blank_.string(), (dir_ / "product.ini").string(),
                   out_.string()}), 0) << err.str();
    EXPECT_EQ(payload::CheckUnlocker(out_, 8192).header.cardKey.Text(), "on the line");
    // The value joined to its option, options after the operands, "--" before an operand
    // that looks like an option.
    const fs::path dashed = env_.Root() / "-dashed";
    // product.ini is the one Pack wrote above, with its own card_key, so the joined form of the
    // option has to win over it too.
    ASSERT_EQ(Run({"pack", blank_.string(), "--card-key=joined", (dir_ / "product.ini").string(),
                   "-q", "--", dashed.string()}), 0) << err.str();
    EXPECT_EQ(payload::CheckUnlocker(dashed, 8192).header.cardKey.Text(), "joined");
    EXPECT_EQ(out.str(), "") << "--quiet prints no summary";
}

// The public key that card numbers are sealed for travels in the extra block, and no key
// text beside it: nothing in the packed file reads any order but the desk.
TEST_F(PackagerTest, CardPublicKeyGoesIntoTheExtraBlockAlone) {
    std::string hex;
    // Each turn adds one digit from either string, 64 in all: "0f" for i = 0, "A5" for i = 10.
    // Capital and small letters are mixed, so both must parse.
    for (int i = 0; i < 32; ++i) hex += "0123456789ABCDEF"[i % 16], hex += "fedcba9876543210"[i % 16];
    const auto key = payload::ParseCardPublicKey(hex);
    ASSERT_TRUE(key);
    const std::string lower = payload::CardPublicKeyHex(*key);

    Set("card_public_key", hex);
    ASSERT_EQ(Pack(), 0) << err.str();
    payload::CheckReport report = payload::CheckUnlocker(out_, 8192);
    ASSERT_TRUE(report.whole) << report.problem;
    EXPECT_EQ(report.extras.cardPublicKey, key);
    EXPECT_EQ(report.header.cardKey.Text(), "");  // no key text, not even the default
    // The block is 4 bytes for its mark and two records with an 8-byte head each: 32 bytes of key
    // and 16 of checksum, 68 in all.
    EXPECT_EQ(report.header.extraSize, 4 + 8 + 32 + 8 + 16);
    const std::string file = ReadFileBytes(out_);
    // The extra block follows the header and the text. 21 is the length of the blank, and 52 is 4
    // + 8 + 32 + 8, which stops just before the checksum's own bytes.
    const std::string block = file.substr(21 + payload::kHeaderSize + std::size_t(report.header.textSize), 52);
    // A record's head is a four-letter tag and a little-endian length: \x20 is 32 for the key,
    // \x10 is 16 for the checksum. The lengths passed to std::string keep the NULs that would
    // otherwise end the literals.
    EXPECT_EQ(block, "KITX" + std::string("CPK1\x20\0\0\0", 8) + std::string(key->begin(), key->end()) +
                         std::string("SUM1\x10\0\0\0", 8));
    // The default key text must not be left anywhere in the file, so the whole file is searched
    // and not just the header's field.
    EXPECT_EQ(file.find("Tessaline order desk"), std::string::npos);

    ASSERT_EQ(Run({"list", out_.string()}), 0) << err.str();
    EXPECT_NE(out.str().find("card_public_key: " + lower + "\n"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("card_key: \n"), std::string::npos) << out.str();
    EXPECT_EQ(Run({"check", out_.string()}), 0) << err.str();

    // The command line's key wins over the file's.
    std::string other(64, '7');
    // 64 sevens are a valid key, and product.ini still holds the first one, so the result tells
    // which of the two was taken.
    ASSERT_EQ(Run({"pack", "--card-public-key", other, blank_.string(),
                   (dir_ / "product.ini").string(), out_.string()}), 0) << err.str();
    EXPECT_EQ(payload::CheckUnlocker(out_, 8192).extras.cardPublicKey,
              payload::ParseCardPublicKey(other));

    // Without one the extra block holds only the checksum and the key text applies.
    Set("card_public_key", "");
    ASSERT_EQ(Pack(), 0) << err.str();
    // The key's record is left out rather than written empty: the block shrinks from 68 bytes to
    // 28, and the header carries the default key text again.
    report = payload::CheckUnlocker(out_, 8192);
    EXPECT_FALSE(report.extras.cardPublicKey);
    EXPECT_EQ(report.header.extraSize, 4 + 8 + 16);
    EXPECT_EQ(report.header.cardKey.Text(), "Tessaline order desk");
}

TEST_F(PackagerTest, RefusesABadCardPublicKey) {
    // 63 and 65 digits stand on either side of the allowed 64, while the cases with g and x have
    // the right length and a wrong letter, so length and alphabet are tested apart. The last two
    // show that a public key and a key text exclude each other, whether the text comes from the
    // product file or from the command line.
    const struct { const char* what; std::vector<std::string> fields; std::vector<std::string> options; const char* message; } cases[] = {
        {"63 digits", {"card_public_key = " + std::string(63, 'a')}, {}, "card_public_key: not 64 hexadecimal digits"},
        {"a letter beyond F", {"card_public_key = " + std::string(63, 'a') + "g"}, {}, "card_public_key: not 64 hexadecimal digits"},
        {"65 digits", {"card_public_key = " + std::string(65, 'a')}, {}, "card_public_key: not 64 hexadecimal digits"},
        {"on the command line", {}, {"--card-public-key", std::string(64, 'x')}, "--card-public-key: not 64 hexadecimal digits"},
        {"beside a key text", {"card_public_key = " + std::string(64, 'a'), "card_key = words"}, {}, "card_key: leave it out when card_public_key is given"},
        {"a key text on the line", {"card_public_key = " + std::string(64, 'a')}, {"--card-key", "words"}, "card_key: leave it out"},
    };
    for (const auto& c : cases) {
        // The turn before removed dir_ and changed fields_ through Set; SetUp restores both.
        SetUp();
        // Splits a line such as "card_key = words" into card_key, the part before " =", and words,
        // the part after "= ", which the + 2 steps over.
        for (const auto& f : c.fields) Set(f.substr(0, f.find(" =")), f.substr(f.find("= ") + 2));
        WriteProduct();
        std::vector<std::string> args = {"pack"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {blank_.string(), (dir_ / "product.ini").string(), out_.string()});
        EXPECT_EQ(Run(args), 1) << c.what;
        EXPECT_NE(err.str().find(c.message), std::string::npos) << c.what << ": " << err.str();
        // out_ lies outside dir_ and is not removed between cases, so one case that packed by
        // mistake would make the later ones fail here as well.
        EXPECT_FALSE(fs::exists(out_)) << c.what;
        fs::remove_all(dir_);
    }
}

TEST_F(PackagerTest, ListAndCheck) {
    ASSERT_EQ(Pack(), 0) << err.str();
    EXPECT_EQ(Run({"check", "--max-text-size", "1024", out_.string()}), 0) << err.str();
    // The folder docs counts as an item beside the three files, which makes 4.
    EXPECT_NE(out.str().find("whole, 4 items"), std::string::npos);
    ASSERT_EQ(Run({"list", out_.string()}), 0) << err.str();
    const std::string listing = out.str();
    // The listing is meant for reading and differs from the stored form: names have slashes and a
    // folder loses its leading backslash. The cards are joined by a space although product.ini
    // separates them with a comma.
    for (const char* want : {"product_name: Tide Table\n", "cards: visa amex\n", "order_methods: phone email\n",
                             "folder_name: TIDES\n", "items: 4\n", "2021-03-04 05:06:08  tides\n",
                             "  folder          0  ", "  docs\n", "  docs/readme.txt\n",
                             "logo: 20 x 10, 8 bits a pixel, 256 colours\n", "checksum: XXH3-128 "})
        EXPECT_NE(listing.find(want), std::string::npos) << want << "\n" << listing;

    // A damaged copy: the last item's data cut short.
    std::string file = ReadFileBytes(out_);
    const std::uint32_t length = payload::GetU32(file.data() + file.size() - 4);
    // Takes out the three bytes just before the four-byte trailer, the end of "read me". The
    // length in the trailer goes down by 3 as well, so the payload's start is still found and the
    // fault shows up in the last item.
    file.erase(file.size() - 7, 3);
    payload::PutU32(file.data() + file.size() - 4, length - 3);
    WriteFileBytes(out_, file);
    EXPECT_EQ(Run({"check", out_.string()}), 1);
    EXPECT_NE(err.str().find("docs\\readme.txt: its data is cut short"), std::string::npos) << err.str();
    // The demonstration build's bound refuses a longer text.
    Set("description", "long.txt");
    // 1500 letters and the end mark make 1501 bytes. That is over 1024, which earns a warning, but
    // within the packer's own limit of 8192. So the pack succeeds, check with a bound of 1024
    // refuses the file, and check without that option accepts it.
    WriteFileBytes(dir_ / "long.txt", std::string(1500, 'x'));
    ASSERT_EQ(Pack(), 0) << err.str();
    EXPECT_NE(err.str().find("warning: description: 1501 bytes"), std::string::npos) << err.str();
    EXPECT_EQ(Run({"check", "--max-text-size", "1024", out_.string()}), 1);
    EXPECT_NE(err.str().find("Unlocker is corrupted. Text size is bad."), std::string::npos);
    EXPECT_EQ(Run({"check", out_.string()}), 0) << err.str();
}

// The packer writes the payload's checksum; check computes it again and refuses a copy in
// which any byte of the payload changed.
TEST_F(PackagerTest, ChecksumWrittenAndVerified) {
    ASSERT_EQ(Pack(), 0) << err.str();
    const std::string whole = ReadFileBytes(out_);
    const payload::CheckReport report = payload::CheckUnlocker(out_, 8192);
    ASSERT_TRUE(report.whole) << report.problem;
    ASSERT_TRUE(report.extras.checksum);

    // The stored value is XXH3-128 over the payload with its own 16 bytes as zeros.
    const std::size_t payload = fs::file_size(blank_);
    // checksumOffset counts from the start of the extra block, so the blank, the header and the
    // text are added to get a position in the file.
    const std::size_t sumAt = payload + payload::kHeaderSize + std::size_t(report.header.textSize) +
                              std::size_t(report.extras.checksumOffset);
    // The checksum covers the payload from its header to the last item; the 4 bytes of the trailer
    // stay out of it.
    std::string zeroed = whole.substr(payload, whole.size() - payload - 4);
    // A checksum cannot cover its own value, so those 16 bytes count as zeros. The copy begins at
    // the payload, hence sumAt - payload.
    std::fill_n(zeroed.begin() + std::ptrdiff_t(sumAt - payload), 16, '\0');
    payload::PayloadHasher hasher(-1);
    hasher.Update(zeroed.data(), zeroed.size());
    EXPECT_EQ(hasher.Digest(), *report.extras.checksum);

    // Changes one bit in a copy of the whole file. The file's length and its trailer stay right,
    // so the damage has to be caught by the checksum.
    const auto flip = [&](std::size_t at) {
        std::string s = whole;
        s[at] = static_cast<char>(s[at] ^ 0x01);
        return s;
    };
    std::string moved = whole;
    // The extra byte goes in before the trailer and the length grows by 1, so the payload's start
    // is still found. The items then end one byte short of the trailer, which is the message
    // wanted for this case.
    moved.insert(moved.size() - 4, "x");
    payload::PutU32(moved.data() + moved.size() - 4, payload::GetU32(whole.data() + whole.size() - 4) + 1);
    const std::string damaged = "checksum does not match: the file is damaged";
    // The checksum is the last thing in the extra block, and the logo comes straight after its 16
    // bytes.
    const std::size_t logoAt = sumAt + 16;
    // The first five files differ from the whole one in a single bit. With "x" appended, the last
    // four bytes are three of the old trailer and the x, so the length read there is wrong and the
    // file is refused before any checksum can be compared.
    const struct { const char* what; std::string file; std::string message; } cases[] = {
        {"a header byte", flip(payload + 183 + 2), damaged},
        {"a text byte", flip(payload + payload::kHeaderSize + 1), damaged},
        {"a logo byte", flip(logoAt + 70), damaged},
        {"an item's data", flip(whole.find("read me")), damaged},
        {"the checksum itself", flip(sumAt + 3), damaged},
        {"a byte appended", whole + "x", "Unlocker is corrupted"},
        {"the trailer moved", moved, "1 bytes lie between the last item and the trailer"},
    };
    for (const auto& c : cases) {
        WriteFileBytes(out_, c.file);
        EXPECT_EQ(Run({"check", out_.string()}), 1) << c.what;
        // A find that gives 0 means the message begins with the program's name and the file's
        // path; the next line then looks for the reason anywhere in it.
        EXPECT_EQ(err.str().find("unlocker-pack: " + out_.string() + ": "), 0u) << c.what << ": " << err.str();
        EXPECT_NE(err.str().find(c.message), std::string::npos) << c.what << ": " << err.str();
    }
}

// What the unlocker refuses to install is damage to check, however well the bytes read.
TEST_F(PackagerTest, CheckFailsOnNamesTheUnlockerRefuses) {
    // One name is bad in each case: the folder in the first, the item in the others. 80 letters
    // are one over the limit of 79.
    const struct { std::string folder, item, message; } cases[] = {
        {"..", "docs\\ok", "folder_name ..: the unlocker refuses to install into this folder"},
        {"", "..\\evil", "item ..\\evil: the unlocker refuses to install this name: a \"..\" component"},
        {"", "C:\\x", "item C:\\x: the unlocker refuses to install this name: begins with a drive"},
        {"", std::string(80, 'n'), "item " + std::string(80, 'n') + ": the unlocker refuses to install this name: "
                                   "item name longer than 79 characters"},
        // The unlocker would stop at it and leave what follows uninstalled.
        {"", "**", "item **: the unlocker refuses to install this name: the unlocker reads this name as "
                   "the end of the items"},
    };
    for (const auto& c : cases) {
        support::PayloadSpec plan;
        plan.folderName = c.folder;
        // The file is built directly and not packed, because the packer itself refuses an item
        // name over 79 characters. A plain item goes first, so the bad name is met in the middle
        // of the walk and not at its start.
        plan.items = {{false, "MAIN", "m", 0, {}, {}}, {false, c.item, "e", 0, {}, {}}};
        WriteFileBytes(out_, support::BuildUnlocker(plan));
        EXPECT_EQ(Run({"check", out_.string()}), 1) << c.item;
        EXPECT_EQ(err.str().rfind("unlocker-pack: " + out_.string() + ": " + c.message, 0), 0u) << err.str();
    }
}

TEST_F(PackagerTest, RefusesWhatDoesNotFitTheLayout) {
    // The fields that are too long go one step past their limit: 28 characters for 27, 8 for 7 in
    // 1234.567, 256 for 255. Byte positions count from 1, so the bad byte in "A\xC0\x80Z" is
    // number 2. In the Windows-1252 case the euro sign fits the code page and the Chinese
    // character after it does not. Messages that hold dir_ are built once, before the loop, and
    // stay right because each SetUp gives dir_ the same path.
    const struct { const char* what; std::function<void(PackagerTest&)> change; std::string message; } cases[] = {
        {"publisher", [](PackagerTest& t) { t.Set("publisher_name", std::string(28, 'p')); },
         "publisher_name: longer than 27 characters"},
        {"voice", [](PackagerTest& t) { t.Set("voice_phone", std::string(19, '1')); }, "voice_phone: longer than 18"},
        {"email", [](PackagerTest& t) { t.Set("email_address", std::string(64, 'e')); }, "email_address: longer than 63"},
        {"code", [](PackagerTest& t) { t.Set("product_code", std::string(11, 'c')); }, "product_code: longer than 10"},
        {"price", [](PackagerTest& t) { t.Set("price", "1234.567"); }, "price: longer than 7"},
        {"price letters", [](PackagerTest& t) { t.Set("price", "$5"); }, "price: only digits"},
        {"an overlong form", [](PackagerTest& t) { t.Set("product_name", "A\xC0\x80Z"); },
         "product_name: not valid UTF-8 at byte 2"},
        {"a description with a surrogate",
         [](PackagerTest& t) { WriteFileBytes(t.dir_ / "description.txt", "Tide \xED\xA0\x80\n"); },
         "description: not valid UTF-8 at byte 6"},
        {"card key", [](PackagerTest& t) { t.Set("card_key", std::string(256, 'k')); }, "card_key: longer than 255"},
        {"not cp1252", [](PackagerTest& t) { t.Set("product_name", "Ti\xe2\x82\xac \xe4\xb8\xad"); },
         "product_name: holds characters outside Windows-1252"},
        {"folder 8.3", [](PackagerTest& t) { t.Set("folder_name", "TOOLONGNAME"); }, "folder_name: TOOLONGNAME: is not an 8.3 name"},
        {"folder ext", [](PackagerTest& t) { t.Set("folder_name", "A.TEXT"); }, "is not an 8.3 name"},
        {"folder space", [](PackagerTest& t) { t.Set("folder_name", "A B"); }, "is not an 8.3 name"},
        {"item path", [](PackagerTest& t) {
             // 40 letters, a separator and 39 letters make 80, one over the limit, while either
             // part alone is short enough. It is the stored path that counts, not the file's name.
             fs::create_directories(t.dir_ / "files" / std::string(40, 'd'));
             WriteFileBytes(t.dir_ / "files" / std::string(40, 'd') / std::string(39, 'f'), "x");
         }, "item name longer than 79 characters"},
        {"description size", [](PackagerTest& t) { WriteFileBytes(t.dir_ / "description.txt", std::string(8192, 'x')); },
         "description: 8193 bytes with its end mark, more than 8192"},
        {"logo not a picture", [](PackagerTest& t) { WriteFileBytes(t.dir_ / "logo.bmp", "GIF89a..."); },
         "logo.bmp: not a picture that can be read"},
        {"logo missing", [](PackagerTest& t) { t.Set("logo", "nowhere.png"); }, "nowhere.png: cannot be read"},
        {"description a folder", [](PackagerTest& t) { t.Set("description", "files"); },
         "description: " + (dir_ / "files").string() + ": cannot be read"},
        {"logo a folder", [](PackagerTest& t) { t.Set("logo", "files"); }, "logo: " + (dir_ / "files").string() + ": cannot be read"},
        {"no items", [](PackagerTest& t) {
             // The folder is put back empty, so the refusal is about what it holds and not about a
             // path that is missing.
             fs::remove_all(t.dir_ / "files");
             fs::create_directories(t.dir_ / "files");
         }, "holds no item"},
        {"main missing", [](PackagerTest& t) { t.Set("main_item", "nothing"); }, "main_item: nothing: is not an entry"},
        {"unknown key", [](PackagerTest& t) { t.Set("colour", "blue"); }, "colour: unknown key"},
        {"unknown card", [](PackagerTest& t) { t.Set("cards", "visa diners"); }, "cards: unknown value \"diners\""},
        {"run option 2", [](PackagerTest& t) { t.Set("run_option", "2"); },
         "run_option: 2: not one of 0 (do not offer to run the program), 1 (run it at once), 3 (ask first)"},
        {"run option 7", [](PackagerTest& t) { t.Set("run_option", "7"); }, "run_option: 7: not one of 0"},
        {"run option word", [](PackagerTest& t) { t.Set("run_option", "ask"); }, "run_option: ask: not one of 0"},
        {"code too short", [](PackagerTest& t) { t.Set("product_code", "AB"); },
         "product_code: AB: shorter than 5 characters (5 to 10 are allowed)"},
        {"code missing", [](PackagerTest& t) { t.Set("product_code", ""); }, "product_code: missing"},
        {"missing name", [](PackagerTest& t) { t.Set("product_name", ""); }, "product_name: missing"},
        {"control character in a name", [](PackagerTest& t) { WriteFileBytes(t.dir_ / "files" / "read\nme.txt", "x"); },
         "a name holds a control character"},
        {"symlink item", [](PackagerTest& t) { fs::create_symlink("/etc/passwd", t.dir_ / "files" / "link"); },
         "link: not a plain file or folder"},
    };
    for (const auto& c : cases) {
        SetUp();
        c.change(*this);
        EXPECT_EQ(Pack(), 1) << c.what;
        // Only the part of the message that belongs to the case is looked for here; how the
        // message begins is the same for the whole table and is checked below.
        EXPECT_NE(err.str().find(c.message), std::string::npos) << c.what << ": " << err.str();
        // Every refusal names the product file, then what, then why.
        EXPECT_EQ(err.str().rfind("unlocker-pack: " + (dir_ / "product.ini").string() + ": ", 0), 0u)
            << c.what << ": " << err.str();
        EXPECT_FALSE(fs::exists(out_)) << c.what;
        // SetUp writes files but deletes none. Left in place, an entry such as the symlink or the
        // folder with the long name would still be there for the next case and could cause its
        // refusal.
        fs::remove_all(dir_);
    }
}

TEST_F(PackagerTest, SaysWhenThePriceMakesTheProductFree) {
    // Zero counts as free however it is written, with decimals or with spaces round it, while one
    // cent is a price.
    const struct { const char* price; bool free; } cases[] = {
        {"19.95", false}, {"0.01", false}, {"0", true}, {"0.00", true}, {" 0 ", true}, {"", true},
    };
    for (const auto& c : cases) {
        Set("price", c.price);
        err.str({});
        // A free product is still packed: the notice on standard error is a warning, and the exit
        // status stays 0.
        ASSERT_EQ(Pack(), 0) << c.price << ": " << err.str();
        EXPECT_EQ(err.str().find("is free to the unlocker") != std::string::npos, c.free)
            << c.price << ": " << err.str();
    }
}

TEST_F(PackagerTest, RefusesABlankThatCarriesAPayload) {
    ASSERT_EQ(Pack(), 0) << err.str();
    // The file just packed now serves as the blank. A pack onto it would put a second payload
    // behind the first, so it is refused and no output file may appear.
    EXPECT_EQ(Run({"pack", out_.string(), (dir_ / "product.ini").string(), (env_.Root() / "again").string()}), 1);
    EXPECT_NE(err.str().find(out_.string() + ": already carries a product"), std::string::npos) << err.str();
    EXPECT_FALSE(fs::exists(env_.Root() / "again"));
}

TEST_F(PackagerTest, FailedWriteLeavesTheOldOutputWhole) {
    WriteFileBytes(out_, "previous unlocker");
    // This item alone is twice the size limit set below, so the pack is sure to fail while it
    // writes and not while it reads its inputs.
    std::string big(200000, 'b');
    WriteFileBytes(dir_ / "files" / "big.dat", big);
    {
        support::FileSizeLimit limit(100000);
        EXPECT_EQ(Pack(), 1);
    }
    EXPECT_NE(err.str().find("cannot be written"), std::string::npos) << err.str();
    // Had the packer written over the old file in place, these 17 bytes would be gone by now.
    EXPECT_EQ(ReadFileBytes(out_), "previous unlocker");
    // The scan covers the folder that holds the output and looks for "out." anywhere in a name, so
    // a temporary name with a dot in front is caught too. The output itself is called "out",
    // without a dot, and does not match.
    for (const auto& e : fs::directory_iterator(env_.Root()))
        EXPECT_EQ(e.path().filename().string().find("out."), std::string::npos) << "temporary file left";
}

TEST_F(PackagerTest, CommandLine) {
    // Status 2 means that the command line itself is wrong, 1 that the command was understood and
    // then failed. "-qv" is two short options in one argument. In the pack with /no/blank both
    // inputs are missing and the message names product.ini, so the product file is read before the
    // blank. The texts are looked for as parts of the output, so a case may give just the part
    // that matters.
    const struct { std::vector<std::string> args; int status; const char* inOut; const char* inErr; } cases[] = {
        {{"--help"}, 0, "Usage: unlocker-pack pack", ""},
        {{"--version"}, 0, "unlocker-pack 2.0\n", ""},
        {{"check", "--version"}, 0, "unlocker-pack 2.0\n", ""},
        {{"pack", "--help"}, 0, "  main_item ", ""},
        {{"list", "--help"}, 0, "Usage: unlocker-pack list [--max-text-size=N] UNLOCKER\n", ""},
        {{"check", "-h"}, 0, "verifies the checksum", ""},
        {{}, 2, "", "Usage:"},
        {{"frob"}, 2, "", "unlocker-pack: frob: unknown command\n"},
        {{"pack", "a", "b"}, 2, "", "unlocker-pack: pack: wrong number of arguments\n"},
        {{"check", "--bogus", "x"}, 2, "", "unlocker-pack: --bogus: unknown option\n"},
        {{"check", "--max-text-size", "0", "x"}, 2, "", "not a positive number"},
        {{"check", "--max-text-size=x", "x"}, 2, "", "--max-text-size: not a positive number: x\n"},
        {{"check", "x", "--max-text-size"}, 2, "", "unlocker-pack: --max-text-size: needs a value\n"},
        {{"check", "--help=x", "x"}, 2, "", "unlocker-pack: --help: takes no value\n"},
        {{"check", "-x", "x"}, 2, "", "unlocker-pack: -x: unknown option\n"},
        {{"check", "--bogus=1", "x"}, 2, "", "unlocker-pack: --bogus: unknown option\n"},
        {{"list", "--card-key=k", "x"}, 2, "", "unlocker-pack: list: --card-key: not an option of this command\n"},
        {{"pack", "--max-text-size=9", "a", "b", "c"}, 2, "", "pack: --max-text-size: not an option"},
        {{"check", "-qv", "x"}, 2, "", "--quiet and --verbose: choose one"},
        // After "--" an option is an operand.
        {{"check", "x", "--", "--bogus"}, 2, "", "unlocker-pack: check: wrong number of arguments\n"},
        {{"check", "/nonexistent/unlocker"}, 1, "",
         "Error opening unlocker: /nonexistent/unlocker: No such file or directory\n"},
        {{"pack", "/no/blank", "/no/product.ini", "/no/out"}, 1, "", "/no/product.ini: cannot be read: No such file or directory\n"},
        // A folder named as the product file: read, it would be an empty product file.
        {{"pack", "/no/blank", "/", "/no/out"}, 1, "", "unlocker-pack: /: cannot be read: is not a regular file\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run(c.args), c.status) << c.inErr;
        EXPECT_NE(out.str().find(c.inOut), std::string::npos) << out.str();
        EXPECT_NE(err.str().find(c.inErr), std::string::npos) << err.str();
    }
}

// The output path naming one of the packer's own inputs would replace the publisher's file
// with the unlocker: refused, and the file stays as it was.
TEST_F(PackagerTest, OutputThatIsAnInputIsRefused) {
    // product.ini must exist before the loop, which reads the bytes of each output path before it
    // packs.
    WriteProduct();
    // An item is named in the message as the payload stores it, with a backslash. about-link lies
    // beside the folder files and not in it, so it is not an item itself; it leads to one, which a
    // comparison of the path texts would miss.
    const struct { const char* what; fs::path output; const char* says; } cases[] = {
        {"the blank", blank_, "is the blank unlocker"},
        {"the product file", dir_ / "product.ini", "is the product file"},
        {"an item", dir_ / "files" / "docs" / "readme.txt", "is the item docs\\readme.txt"},
        {"the logo", dir_ / "logo.bmp", "is the logo"},
        {"a second name of an item", dir_ / "about-link", "is the item about.txt"},
    };
    fs::create_symlink(dir_ / "files" / "about.txt", dir_ / "about-link");
    for (const auto& c : cases) {
        const std::string before = ReadFileBytes(c.output);
        // Run is called directly because Pack always writes to out_.
        EXPECT_EQ(Run({"pack", blank_.string(), (dir_ / "product.ini").string(), c.output.string()}), 1)
            << c.what;
        EXPECT_NE(err.str().find(c.output.string() + ": " + c.says), std::string::npos) << c.what << ": " << err.str();
        EXPECT_EQ(ReadFileBytes(c.output), before) << c.what;
    }
}

// A FIFO named as the product file or as the unlocker to read is refused at once, never
// waited on.
TEST_F(PackagerTest, FifoIsRefused) {
    const fs::path fifo = dir_ / "product.fifo";
    // Nothing opens the other end of the FIFO, so an ordinary open for reading would block, and
    // the test would hang instead of failing.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(Run({"pack", "/no/blank", fifo.string(), (dir_ / "out").string()}), 1);
    EXPECT_NE(err.str().find(fifo.string() + ": cannot be read"), std::string::npos) << err.str();
    for (const char* command : {"check", "list"}) {
        // For these two commands the test asks for a failure that names the path, and leaves open
        // which status it has.
        EXPECT_NE(Run({command, fifo.string()}), 0) << command;
        EXPECT_NE(err.str().find(fifo.string()), std::string::npos) << command << ": " << err.str();
    }
}

// Any picture Qt reads becomes the bitmap the unlocker reads: 8 bits a pixel with a palette
// for a few colours, 24 for more, scaled into the 138 by 138 box keeping its proportions.
TEST_F(PackagerTest, LogoFromAnyPicture) {
    // 40 by 30 fits the box, so this picture keeps its size, and its two colours call for a
    // palette. The ten red pixels at the left of the top row let the check further down tell top
    // from bottom and left from right.
    QImage few(40, 30, QImage::Format_RGB32);
    few.fill(QColor(0, 0, 255));
    for (int x = 0; x < 10; ++x) few.setPixelColor(x, 0, QColor(255, 0, 0));
    QImage many(300, 150, QImage::Format_RGB32);
    // Red follows x, green y and blue their sum, which gives far more than 256 colours. No palette
    // can hold them, so the logo has to be stored with 24 bits.
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 300; ++x) many.setPixelColor(x, y, QColor(x % 256, y, (x + y) % 256));
    // 276 is twice the height of the box, so both sides are halved and the width of 50 becomes 25.
    QImage tall(50, 276, QImage::Format_ARGB32);
    tall.fill(Qt::transparent);
    const auto save = [&](const QImage& image, const char* name, const char* format) {
        ASSERT_TRUE(image.save(QString::fromStdString((dir_ / name).string()), format)) << name;
    };
    save(few, "few.png", "PNG");
    save(many, "wide.png", "PNG");
    save(many, "photo.jpg", "JPEG");
    save(tall, "tall.png", "PNG");
    // A bitmap with the 124-byte header that image programs write by default.
    std::string v5 = support::MakeBitmap({.width = 12, .height = 6, .bitsPerPixel = 24});
    // 84 more bytes behind the 40-byte header make it one of 124. The fields that depend on it are
    // then put right: the file's size at offset 2, the start of the pixels at offset 10, now 14 +
    // 124 = 138, and the header's own size at offset 14.
    v5.insert(14 + 40, std::string(124 - 40, '\0'));
    payload::PutU32(v5.data() + 2, std::uint32_t(v5.size()));
    payload::PutU32(v5.data() + 10, 14 + 124);
    payload::PutU32(v5.data() + 14, 124);
    WriteFileBytes(dir_ / "v5.bmp", v5);
    WriteFileBytes(dir_ / "mono.bmp", support::MakeBitmap({.width = 16, .height = 9, .bitsPerPixel = 1}));

    // 300 by 150 is scaled by 138 / 300 to 138 by 69. v5.bmp has 12 x 6 = 72 pixels and comes out
    // with 72 colours, few enough for a palette, so its 24 bits become 8. mono.bmp is the one case
    // taken as given and keeps its 1 bit. A count of 0 colours goes with 24 bits, where there is
    // no palette.
    const struct { const char* file; int width, height, bits; std::size_t colours; const char* shown; } cases[] = {
        {"few.png", 40, 30, 8, 2, "logo 40 x 30, 8 bits a pixel, 2 colours, converted"},
        {"wide.png", 138, 69, 24, 0, "logo 138 x 69, 24 bits a pixel, converted"},
        {"photo.jpg", 138, 69, 24, 0, "logo 138 x 69, 24 bits a pixel, converted"},
        {"tall.png", 25, 138, 8, 1, "logo 25 x 138, 8 bits a pixel, 1 colours, converted"},
        {"v5.bmp", 12, 6, 8, 72, "logo 12 x 6, 8 bits a pixel, 72 colours, converted"},
        {"mono.bmp", 16, 9, 1, 2, "logo 16 x 9, 1 bits a pixel, 2 colours, as given"},
    };
    for (const auto& c : cases) {
        Set("logo", c.file);
        ASSERT_EQ(Pack(), 0) << c.file << ": " << err.str();
        EXPECT_NE(out.str().find(c.shown), std::string::npos) << c.file << ": " << out.str();
        payload::TInfile r(out_.string(), 8192);
        ASSERT_TRUE(r.Open());
        const auto logo = r.LoadLogo().Value();
        ASSERT_TRUE(logo) << c.file;
        // The stored header is the 40-byte one in each case, even for v5.bmp, which came with 124
        // bytes.
        EXPECT_EQ(logo->info.biSize, 40u) << c.file;
        EXPECT_EQ(logo->Width(), c.width) << c.file;
        EXPECT_EQ(logo->Rows(), c.height) << c.file;
        EXPECT_EQ(logo->info.biBitCount, c.bits) << c.file;
        EXPECT_EQ(logo->colours.size(), c.colours) << c.file;
        ASSERT_EQ(Run({"list", out_.string()}), 0) << err.str();
        EXPECT_NE(out.str().find("logo: " + std::to_string(c.width) + " x "), std::string::npos) << out.str();
    }
    // The colours survive: the top row of few.png begins red on blue, and rows go bottom-up.
    Set("logo", "few.png");
    ASSERT_EQ(Pack(), 0) << err.str();
    payload::TInfile r(out_.string(), 8192);
    ASSERT_TRUE(r.Open());
    const auto logo = r.LoadLogo().Value();
    ASSERT_TRUE(logo);
    // The rows are stored from the bottom up, so the picture's top row is the last one, Rows() - 1
    // strides into the pixels. A pixel takes one byte at 8 bits, so x is also the byte offset: 0
    // is within the ten red pixels and 20 is past them.
    const unsigned char* top = logo->bits.data() + logo->Stride() * std::size_t(logo->Rows() - 1);
    // The colours are looked up through the pixels, so the test does not depend on the order in
    // which the palette lists them.
    const payload::RgbQuad red = logo->colours[top[0]], blue = logo->colours[top[20]];
    EXPECT_EQ(std::tie(red.red, red.green, red.blue), std::make_tuple(255, 0, 0));
    EXPECT_EQ(std::tie(blue.red, blue.green, blue.blue), std::make_tuple(0, 0, 255));
    // Transparent parts are white.
    Set("logo", "tall.png");
    ASSERT_EQ(Pack(), 0) << err.str();
    payload::TInfile t(out_.string(), 8192);
    ASSERT_TRUE(t.Open());
    // This logo has a single colour, so its white has to be the first entry; at() throws if the
    // palette is empty. Red alone is compared.
    EXPECT_EQ(t.LoadLogo().Value()->colours.at(0).red, 255);
}

// A bitmap whose pixels use indices past its short colour table: they are black, as the
// unlocker draws them, when the picture is scaled into the box (Qt's scaling read colours
// beyond the table).
TEST_F(PackagerTest, LogoIndicesPastTheColourTableAreBlack) {
    // 276 is twice the width of the box, which forces the scaling that this test is about, and
    // clrUsed cuts the colour table down to two entries.
    std::string bitmap = support::MakeBitmap({.width = 276, .height = 10, .clrUsed = 2});
    // 14 bytes of file header, 40 of bitmap header and two colours of 4 bytes each put the pixels
    // at offset 62. They are all set to 200 below, far past the last valid index, 1.
    const std::size_t bits = 14 + 40 + 2 * 4;
    std::fill(bitmap.begin() + std::ptrdiff_t(bits), bitmap.end(), char(200));
    WriteFileBytes(dir_ / "short_table.bmp", bitmap);
    Set("logo", "short_table.bmp");
    ASSERT_EQ(Pack(), 0) << err.str();
    payload::TInfile r(out_.string(), 8192);
    ASSERT_TRUE(r.Open());
    const auto logo = r.LoadLogo().Value();
    ASSERT_TRUE(logo);
    EXPECT_EQ(logo->Width(), 138);
    // Without this line an empty palette would let the loop below pass with nothing checked.
    ASSERT_FALSE(logo->colours.empty());
    for (const payload::RgbQuad& c : logo->colours)
        EXPECT_EQ(std::tie(c.red, c.green, c.blue), std::make_tuple(0, 0, 0));
}

// What an editor may put first, the README's folder that does not exist yet, a blank.
TEST_F(PackagerTest, ByteOrderMarkOutputFolderAndBlank) {
    // The three bytes of the mark must not reach the text, and C3 A9, the UTF-8 form of é, becomes
    // the single Windows-1252 byte E9. The literal is split because the C of "Caf" is a hex digit
    // and would join the escape before it.
    WriteFileBytes(dir_ / "description.txt", "\xEF\xBB\xBF" "Caf\xC3\xA9\n");
    // Neither dist nor dist/tides exists at this point, so the pack succeeds only if the packer
    // makes both folders.
    out_ = env_.Root() / "dist" / "tides" / "myproduct";
    ASSERT_EQ(Pack(), 0) << err.str();
    payload::TInfile r(out_.string(), 8192);
    ASSERT_TRUE(r.Open());
    EXPECT_EQ(r.ReadText(), "Caf\xE9\r\n");

    // A program with nothing behind its image carries no product.
    std::string elf(128, '\0');
    // The bytes after "ELF" say 64-bit, little-endian and version 1, which settles where the
    // header fields set below lie.
    std::copy_n("\x7f" "ELF\x02\x01\x01", 7, elf.begin());
    payload::PutU32(elf.data() + 40, 64);   // section headers at 64
    // Offsets 58 and 60 hold the size and the number of the section headers. One header of 64
    // bytes that starts at 64 ends at 128, the end of the file, so nothing lies behind the image
    // that could be a payload.
    elf[58] = 64, elf[60] = 1;               // one of 64 bytes
    const fs::path blank = env_.Root() / "bare";
    WriteFileBytes(blank, elf);
    EXPECT_EQ(Run({"check", blank.string()}), 1);
    EXPECT_EQ(err.str(), "unlocker-pack: " + blank.string() +
                             ": carries no product: it is a blank unlocker, or no unlocker at all\n");
    EXPECT_EQ(Run({"check", out_.string()}), 0) << err.str();
    EXPECT_NE(out.str().find("checksum verified"), std::string::npos) << out.str();
}

TEST(DosTime, RoundTripsAndHoldsTheRange) {
    std::tm t {};
    // tm_mon counts from 0, so 2 is March. The odd second 9 is chosen to show the rounding.
    t.tm_year = 2021 - 1900, t.tm_mon = 2, t.tm_mday = 4, t.tm_hour = 5, t.tm_min = 6, t.tm_sec = 9,
    t.tm_isdst = -1;
    // mktime takes t as local time, and the stamp below shows the same hour, so the conversion
    // works in the machine's own zone. The -1 in tm_isdst leaves it to mktime whether summer time
    // applies.
    const std::time_t when = std::mktime(&t);
    const std::uint32_t stamp = platform::ToDosTimeStamp(when);
    // Seconds are kept in steps of two and cut down, so 9 becomes 8, and the way back gives a time
    // one second earlier than when.
    EXPECT_EQ(stamp, support::DosStamp(2021, 3, 4, 5, 6, 8));
    EXPECT_EQ(platform::FromDosTimeStamp(stamp), when - 1);
    // Time 0 falls in 1970, or late in 1969 in western zones, before DOS dates begin. It is raised
    // to the first moment of 1980 and does not wrap round to some later year.
    EXPECT_EQ(platform::ToDosTimeStamp(0), support::DosStamp(1980, 1, 1, 0, 0, 0));
}
