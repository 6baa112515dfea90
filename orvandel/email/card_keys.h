#pragma once

// The desk's card key pairs, kept in "orvandel.keys" beside "orvandel.ini": one pair a line,
// the public key as 64 hexadecimal digits, a blank, the secret key as 64 digits, then
// optionally a blank and a label to the end of the line. Empty lines and lines beginning
// with "#" are comments. The order of the lines is the order in which pairs are tried.
// Unlocker payloads carry only the public key; the secret key never leaves this file.

#include "platform/result.h"

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvandel {

using CardPublicKey = std::array<unsigned char, 32>;
using CardSecretKey = std::array<unsigned char, 32>;

struct CardKeyPair {
    CardPublicKey publicKey{};
    CardSecretKey secretKey{};
    std::string label;  // UTF-8, no line end
};

// The 64 lower-case hexadecimal digits of a key.
std::string KeyHex(const std::array<unsigned char, 32>& key);

class CardKeyStore {
public:
    // "orvandel.keys" in the configuration folder.
    static std::string FilePath();

    // Reads `path`; a missing file holds no pair. A line that cannot be read is kept as it
    // stands (it is written back unchanged) and described in `problems` by file and line.
    // False, with `problems` saying why, when the file exists but cannot be read at all.
    bool Load(const std::string& path, std::vector<std::string>& problems);

    const std::vector<CardKeyPair>& Pairs() const { return pairs_; }
    const std::string& Path() const { return path_; }

    // Makes a new pair (X25519) labelled `label` and writes the file; the pair is kept, and
    // returned, only once it is on disk.
    platform::Result<CardKeyPair> MakeKeyPair(const std::string& label);

    // Removes the pair at `index` and writes the file; where it cannot be written the pair
    // is kept.
    platform::Status Remove(std::size_t index);

    // The file's text as it would be written now.
    std::string Text() const;

    // A copy of the key file at `target`, readable by its owner only (it holds the secret
    // keys), written whole or not at all; a file there already is replaced.
    platform::Status SaveCopy(const std::filesystem::path& target) const;

private:
    // A line of the file: a pair (index into pairs_) or text kept as found.
    struct Line {
        std::optional<std::size_t> pair;
        std::string text;
    };
    platform::Status Write(const std::vector<Line>& lines, const std::vector<CardKeyPair>& pairs) const;
    static std::string Text(const std::vector<Line>& lines, const std::vector<CardKeyPair>& pairs);

    std::string path_;
    // False once the file was found but could not be read: rewriting it would lose pairs.
    bool writable_ = true;
    std::vector<Line> lines_;
    std::vector<CardKeyPair> pairs_;
};

class DeskUi;

// Reads the desk's card key pairs from their file into `store`; a line or a file that
// cannot be read is reported in one message.
void LoadCardKeys(CardKeyStore& store, DeskUi& ui);

// Opens a sealed "<CCNO>" value with each pair in turn; the number of the first pair that
// opens it, or nothing.
std::optional<std::string> OpenSealedCardNumber(std::string_view value,
                                                const std::vector<CardKeyPair>& pairs);

// Whether a value deciphered with a key text looks like a card number as customers type
// them: printable characters only (0x20-0x7E) and at least 8 digits. A wrong key gives
// bytes of every kind, so this chooses between the key texts; a sealed number needs no such
// test, since only the right key pair opens it.
bool LooksLikeCardNumber(std::string_view text);

// The bytes a sealed box adds to the number it holds.
inline constexpr std::size_t kSealedOverhead = 48;

}  // namespace orvandel
