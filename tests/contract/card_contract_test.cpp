// An order form written by the unlocker's core, decoded by the desk's core: for every card
// vector, sealed for a key pair of the desk and enciphered with the key text.
#include "email/card_keys.h"
#include "email/decode_run.h"
#include "order/order_form.h"
#include "shell/desk_settings.h"

#include "support/order_fixture.h"
#include "testsupport/recording_order_ui.h"
#include "testsupport/sample_order.h"

#include "support/card_vectors.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <fstream>

namespace {

std::string CcnoHex(const std::string& form) {
    const size_t at = form.find("<CCNO>") + 6;
    return form.substr(at, form.find("\r\n", at) - at);
}

class CardContractTest : public support::IsolatedTest {
protected:
    // Writes the order as the unlocker does, decodes it as the desk does; the order file after.
    std::string WriteAndDecode(const std::string& card, const unlocker::CardKeys& keys,
                               const std::string& deskKey,
                               const std::vector<orvandel::CardKeyPair>& pairs,
                               std::string* ccno = nullptr) {
        const auto path = env_.Home() / "TideTab.TXT";
        unlocker::OrderInfo order = testsupport::SampleOrder();
        order.cardNumber = card;
        testsupport::RecordingOrderUi orderUi;
        // Each round writes the form anew (an earlier one would keep its name).
        std::filesystem::remove(path);
        EXPECT_TRUE(unlocker::WriteOrderForm(path, order, keys, orderUi));
        const std::string form = support::ReadFileBytes(path);
        if (ccno) *ccno = CcnoHex(form);
        orvandel::DeskSettings settings;
        settings.Data = env_.Home().string() + "/";
        settings.CardKey = deskKey;
        orvandel::DecodeRun job(deskUi_, settings, path.string(), false, pairs);
        EXPECT_TRUE(job.Decode().Ok());
        const std::string after = support::ReadFileBytes(path);
        EXPECT_EQ(after.substr(0, form.size()), form);
        return after.substr(form.size());
    }
    support::RecordingEmailUi deskUi_;
};

}  // namespace

TEST_F(CardContractTest, EveryVectorSealedByTheUnlockerOpensAtTheDesk) {
    const orvandel::CardKeyPair pair = support::MakePair("desk");
    unlocker::CardKeys keys;
    keys.keyText = "ignored once a public key is carried";
    keys.publicKey.emplace();
    std::copy(pair.publicKey.begin(), pair.publicKey.end(), keys.publicKey->begin());
    int count = 0;
    for (const auto& v : support::ReadCardVectors()) {
        if (v.card.empty()) continue;
        std::string ccno, again;
        const std::string decoded = WriteAndDecode(v.card, keys, "", {pair}, &ccno);
        EXPECT_EQ(decoded, "<CCLR> Decoded VISA number: " + v.card + " X 08/27\r\n") << v.card;
        EXPECT_EQ(ccno.size(), 2 * (v.card.size() + 48)) << v.card;
        // Sealed boxes are random: the same number never gives the same value twice.
        WriteAndDecode(v.card, keys, "", {pair}, &again);
        EXPECT_NE(ccno, again) << v.card;
        ++count;
    }
    EXPECT_GE(count, 10);
    EXPECT_TRUE(deskUi_.messages.empty());
}

TEST_F(CardContractTest, EveryVectorEncipheredWithTheKeyTextReadsAtTheDesk) {
    for (const auto& v : support::ReadCardVectors()) {
        // Fewer than 8 digits cannot be told from what a wrong key text gives.
        if (std::count_if(v.card.begin(), v.card.end(), [](char c) { return c >= '0' && c <= '9'; }) < 8)
            continue;
        const std::string decoded = WriteAndDecode(v.card, {v.key, std::nullopt}, v.key, {});
        EXPECT_EQ(decoded, "<CCLR> Decoded VISA number: " + v.card + " X 08/27\r\n")
            << v.key << " / " << v.card;
    }
    EXPECT_TRUE(deskUi_.messages.empty());
}

TEST_F(CardContractTest, SealedForAnotherDeskStaysUnread) {
    const orvandel::CardKeyPair ours = support::MakePair("ours"), theirs = support::MakePair("theirs");
    unlocker::CardKeys keys;
    keys.publicKey.emplace();
    std::copy(theirs.publicKey.begin(), theirs.publicKey.end(), keys.publicKey->begin());
    EXPECT_EQ(WriteAndDecode("4111111111111111", keys, "", {ours}), "");
    ASSERT_EQ(deskUi_.messages.size(), 1u);
    EXPECT_NE(deskUi_.messages[0].find(": no card key of this desk fits it."), std::string::npos);
}
