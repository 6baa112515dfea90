// The desk's key store: reading the key file, keeping what it cannot read, rewriting it
// safely, and opening sealed card numbers with its pairs.
#include "email/card_keys.h"
#include "support/order_fixture.h"
#include "support/temp_home.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace orvandel;
using support::ReadFileBytes;
using support::WriteFileBytes;

namespace {

// Runs the key store against real files: a test writes the key file byte by byte, loads it, adds
// or removes a pair, and compares the bytes on disk and the pairs in memory with what it expects.
// Load comes first in each of these tests, and its outcome decides whether the store may write
// later. What the store cannot read comes back as text in the problems list.
class CardKeysTest : public support::IsolatedTest {
protected:
    std::string Path() const { return CardKeyStore::FilePath(); }
    // Gives 64 digits, a blank and 64 digits, 129 characters in all, then a blank and the label if
    // there is one. The label inside p is not used, so a caller that wants one in the line must
    // pass it.
    std::string PairLine(const CardKeyPair& p, const std::string& label = "") const {
        return KeyHex(p.publicKey) + " " + KeyHex(p.secretKey) + (label.empty() ? "" : " " + label);
    }
    // The mask also keeps the set-user, set-group and sticky bits, so a match with 0600 means that
    // these are clear too.
    unsigned Mode() const {
        struct stat st {};
        EXPECT_EQ(::stat(Path().c_str(), &st), 0);
        return st.st_mode & 07777;
    }
    // Counts whatever lies directly in the folder, so a result of 1 means the key file alone and a
    // leftover temporary file would raise it.
    std::size_t EntriesInConfig() const {
        std::size_t n = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(env_.Config())) ++n;
        return n;
    }
};

}  // namespace

TEST_F(CardKeysTest, FileLiesBesideTheSettings) {
    EXPECT_EQ(Path(), (env_.Config() / "orvandel.keys").string());
}

TEST_F(CardKeysTest, ReadsPairsLabelsAndCommentsAndKeepsWhatItCannotRead) {
    const CardKeyPair a = support::MakePair(""), b = support::MakePair("");
    std::string upper = PairLine(b, "Zweite Ausgabe \xC3\xA9t\xC3\xA9");
    // Raises only the two keys and the blank between them, 64 + 1 + 64 = 129 characters. The label
    // after them keeps its case and its UTF-8 bytes.
    for (std::size_t i = 0; i < 129; ++i) upper[i] = char(std::toupper(upper[i]));
    // Well formed, but with halves from two different pairs, so it passes the check of the digits
    // and fails only when the keys are compared.
    const std::string swapped = KeyHex(a.publicKey) + " " + KeyHex(b.secretKey);
    const std::string file = "# made at the desk\r\n"
                             "\r\n" +
                             PairLine(a, "2026 products") + "\r\n" +
                             "not a key at all\n" +
                             swapped + "\n" +
                             upper + "\n";
    WriteFileBytes(Path(), file);
    ::chmod(Path().c_str(), 0600);

    CardKeyStore store;
    std::vector<std::string> problems;
    ASSERT_TRUE(store.Load(Path(), problems));
    ASSERT_EQ(store.Pairs().size(), 2u);
    EXPECT_EQ(store.Pairs()[0].publicKey, a.publicKey);
    EXPECT_EQ(store.Pairs()[0].secretKey, a.secretKey);
    EXPECT_EQ(store.Pairs()[0].label, "2026 products");
    // Upper-case digits must read as the same key bytes.
    EXPECT_EQ(store.Pairs()[1].publicKey, b.publicKey);
    EXPECT_EQ(store.Pairs()[1].label, "Zweite Ausgabe \xC3\xA9t\xC3\xA9");
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_EQ(problems[0], "Line 4 of " + Path() +
                               " holds no card key pair and is kept as it is: it does not begin "
                               "with a public key of 64 hexadecimal digits and a blank.");
    EXPECT_EQ(problems[1], "Line 5 of " + Path() +
                               " holds no card key pair and is kept as it is: the public key "
                               "does not belong to the secret key.");

    // A rewrite keeps comments and unread lines where they stood.
    const auto removed = store.Remove(0);
    ASSERT_TRUE(removed) << removed.GetError().Describe();
    EXPECT_EQ(ReadFileBytes(Path()), "# made at the desk\r\n\r\nnot a key at all\r\n" + swapped +
                                         "\r\n" + PairLine(b, "Zweite Ausgabe \xC3\xA9t\xC3\xA9") +
                                         "\r\n");
}

TEST_F(CardKeysTest, MissingFileHoldsNoPairAndIsMadeWithTheFirstOne) {
    CardKeyStore store;
    std::vector<std::string> problems;
    ASSERT_TRUE(store.Load(Path(), problems));
    EXPECT_TRUE(problems.empty());
    EXPECT_TRUE(store.Pairs().empty());

    // The \\r and the \\n each turn into a blank, which is why two blanks stand between the words.
    // Left as they were, they would split the pair's line.
    const auto made = store.MakeKeyPair("first\r\nsecond");
    ASSERT_TRUE(made) << made.GetError().Describe();
    EXPECT_EQ(made->label, "first  second");  // a label stays on its line
    EXPECT_EQ(Mode(), 0600u);
    EXPECT_EQ(ReadFileBytes(Path()), PairLine(*made, "first  second") + "\r\n");
    EXPECT_EQ(EntriesInConfig(), 1u);  // no temporary file left beside it

    // What was written reads back as the same pair, which opens what is sealed for it.
    CardKeyStore again;
    ASSERT_TRUE(again.Load(Path(), problems));
    ASSERT_EQ(again.Pairs().size(), 1u);
    EXPECT_EQ(OpenSealedCardNumber(support::Seal("4111", *made), again.Pairs()), "4111");
}

TEST_F(CardKeysTest, RewriteMakesTheFileOwnerOnlyAgain) {
    const CardKeyPair a = support::MakePair("old");
    WriteFileBytes(Path(), PairLine(a, "old") + "\n");
    ::chmod(Path().c_str(), 0644);
    CardKeyStore store;
    std::vector<std::string> problems;
    // Loading still succeeds with mode 0644: the open permissions are reported, but the pair is
    // used.
    ASSERT_TRUE(store.Load(Path(), problems));
    // The desk says so at start-up: the secret keys open every card number.
    EXPECT_EQ(problems, std::vector<std::string>{"The card keys in " + Path() +
                                                 " can be read by other users; only you should be "
                                                 "able to (chmod 600 " + Path() + ")."});
    ASSERT_TRUE(store.MakeKeyPair("new"));
    EXPECT_EQ(Mode(), 0600u);
    ASSERT_EQ(store.Pairs().size(), 2u);
    EXPECT_EQ(store.Pairs()[0].label, "old");
    EXPECT_EQ(store.Pairs()[1].label, "new");
}

// A key file kept elsewhere behind a link stays there: the linked copy gets the new key,
// and the link stays a link.
TEST_F(CardKeysTest, KeyFileBehindALinkIsRewrittenWhereItLies) {
    const auto elsewhere = env_.Root() / "dotfiles" / "orvandel.keys";
    std::filesystem::create_directories(elsewhere.parent_path());
    const CardKeyPair a = support::MakePair("old");
    WriteFileBytes(elsewhere, PairLine(a, "old") + "\r\n");
    ::chmod(elsewhere.c_str(), 0600);
    std::filesystem::create_symlink(elsewhere, Path());
    CardKeyStore store;
    std::vector<std::string> problems;
    ASSERT_TRUE(store.Load(Path(), problems));
    EXPECT_TRUE(problems.empty());
    const auto made = store.MakeKeyPair("new");
    ASSERT_TRUE(made) << made.GetError().Describe();
    // Renaming a new file over the link would put a plain file in its place and leave the linked
    // copy without the new key.
    EXPECT_TRUE(std::filesystem::is_symlink(Path()));
    EXPECT_EQ(ReadFileBytes(elsewhere), PairLine(a, "old") + "\r\n" + PairLine(*made, "new") + "\r\n");
}

TEST_F(CardKeysTest, PairMadeOnAFullDiskIsRefusedAndNotKept) {
    const CardKeyPair a = support::MakePair("kept");
    const std::string before = PairLine(a, "kept") + "\r\n";
    WriteFileBytes(Path(), before);
    CardKeyStore store;
    std::vector<std::string> problems;
    ASSERT_TRUE(store.Load(Path(), problems));
    std::string error;
    {
        // The old text fits with 10 bytes to spare, but the new line needs 129 for the keys, 5 for
        // the blank and \"lost\" and 2 for the line end, 136 in all. The write therefore fails
        // partway.
        support::FileSizeLimit full(before.size() + 10);
        const auto made = store.MakeKeyPair("lost");
        ASSERT_FALSE(made);
        // Copied out because made ends with this block, which also keeps the size limit away from
        // the checks that follow.
        error = made.GetError().Describe();
    }
    EXPECT_EQ(error.rfind("Unable to write to " + Path() + ": ", 0), 0u) << error;
    // The pair must not stay in memory either, or the desk would offer a public key whose secret
    // key is on no disk.
    EXPECT_EQ(store.Pairs().size(), 1u);
    EXPECT_EQ(ReadFileBytes(Path()), before);
    EXPECT_EQ(EntriesInConfig(), 1u);
}

TEST_F(CardKeysTest, UnreadableFileIsNeverRewritten) {
    // A folder at this path makes reading fail, unlike a missing file, which loads as an empty
    // store.
    std::filesystem::create_directories(Path());  // stands where the file should be
    CardKeyStore store;
    std::vector<std::string> problems;
    EXPECT_FALSE(store.Load(Path(), problems));
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].rfind("Cannot read the card keys in " + Path(), 0), 0u) << problems[0];
    // After the failed load the store does not know what the file holds, so it refuses to write
    // rather than replace it with the new pair alone.
    const auto made = store.MakeKeyPair("x");
    ASSERT_FALSE(made);
    const std::string error = made.GetError().Describe();
    EXPECT_NE(error.find("so that no key pair in it is lost"), std::string::npos) << error;
}

TEST(CardNumberShape, PrintableWithEightDigits) {
    // Eight digits are the least: \"12345678\" passes and \"1234567\" does not. Blanks,
    // punctuation and even a letter may stand among them, as in the case ending in the letter O,
    // but a control character or a byte beyond ASCII rules the text out. The literal after \\x01
    // is split because a hex escape would otherwise swallow the digits that follow.
    const struct { const char* text; bool card; } cases[] = {
        {"4111111111111111", true},     {"4111 1111-1111", true}, {"4111.1111.1111.1111", true},
        {"4111/1111/1111/111O", true},  {"12345678", true},       {"1234567", false},
        {"", false},                    {" - ", false},           {"4111 1111 1111\r\n", false},
        {"\x01" "41111111", false},      {"41111111\x7F", false},  {"41111111\xE9", false},
    };
    for (const auto& c : cases) EXPECT_EQ(LooksLikeCardNumber(c.text), c.card) << c.text;
}
