/*
 * Keeps the desk's key pairs in memory in step with their text file, and uses them to open sealed
 * card numbers. Load splits the file into lines_, where an entry either points into pairs_ by
 * index or holds its text as found; Text joins both again, so comments and unreadable lines
 * survive a rewrite. MakeKeyPair and Remove change copies, pass them to Write and adopt them only
 * on success. Load comes first, since it sets the path and decides whether writing is allowed.
 */
#include "email/card_keys.h"
#include "shell/desk_ui.h"

#include "platform/atomic_file.h"
#include "platform/file_io.h"
#include "platform/hex.h"
#include "platform/config_dir.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace orvandel {
namespace {

// The cryptography library starts once; every call after the first only asks whether it did.
platform::Status StartSodium() {
    if (sodium_init() < 0) return platform::Error{"The cryptography library cannot start", {}, {}};
    return {};
}

// A key line, or why it is none.
std::optional<CardKeyPair> ParsePairLine(std::string_view line, std::string& why) {
    // By offset, a line holds the public key at 0 to 63, a blank at 64, the secret key at 65 to
    // 128, and optionally a blank at 129 with the label from 130. The length tests come before the
    // indexing that relies on them.
    CardKeyPair pair;
    const auto pub = line.size() >= 64 ? platform::FromHexArray<32>(line.substr(0, 64)) : std::nullopt;
    if (!pub || line.size() < 129 || line[64] != ' ') {
        why = "it does not begin with a public key of 64 hexadecimal digits and a blank";
        return std::nullopt;
    }
    const auto secret = platform::FromHexArray<32>(line.substr(65, 64));
    if (!secret || (line.size() > 129 && line[129] != ' ')) {
        why = "the secret key is not 64 hexadecimal digits";
        return std::nullopt;
    }
    pair.publicKey = *pub;
    pair.secretKey = *secret;
    // The public key is computed again from the secret one, because two well-formed halves that do
    // not match would never open a number sealed to that public key.
    CardPublicKey derived{};
    if (crypto_scalarmult_base(derived.data(), pair.secretKey.data()) != 0 ||
        derived != pair.publicKey) {
        why = "the public key does not belong to the secret key";
        return std::nullopt;
    }
    // A line of exactly 130 characters ends in the blank and has an empty label; Text then writes
    // it without that blank.
    if (line.size() > 130) pair.label = std::string(line.substr(130));
    return pair;
}

// A label stays on its line: line ends and other control characters become blanks.
std::string OneLine(std::string label) {
    // The cast matters where char is signed: bytes from 0x80 up would be negative, compare below
    // 0x20, and UTF-8 letters in a label would turn into blanks.
    for (char& c : label)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return label;
}

}  // namespace

std::string KeyHex(const std::array<unsigned char, 32>& key) { return platform::ToHex(key); }

std::string CardKeyStore::FilePath() { return platform::ConfigDirectory() + "orvandel.keys"; }

bool CardKeyStore::Load(const std::string& path, std::vector<std::string>& problems) {
    path_ = path;
    writable_ = true;
    // A second Load replaces what the first one read instead of adding to it.
    lines_.clear();
    pairs_.clear();
    // Without the library no pair can be checked, and none may be written over.
    if (const auto started = StartSodium(); !started) {
        problems.push_back(ErrorText(started.GetError()));
        writable_ = false;
        return false;
    }
    platform::Result<std::string> read = platform::ReadSmallFile(path);
    if (!read) {
        const int err = read.GetError().reason.value();
        // With no file yet, writable_ stays true, so the first MakeKeyPair can create it.
        if (err == ENOENT) return true;
        problems.push_back("Cannot read the card keys in " + path + ": " + std::strerror(err));
        writable_ = false;
        return false;
    }
    const std::string& text = *read;
    // The secret keys open every card number sent to the desk.
    struct stat st {};
    // The mask picks out the permission bits of group and others: 0644 leaves 044 and warns, 0600
    // leaves 0. It is only a warning, and the keys are still loaded.
    if (::stat(path.c_str(), &st) == 0 && (st.st_mode & 077))
        problems.push_back("The card keys in " + path +
                           " can be read by other users; only you should be able to (chmod 600 " +
                           path + ").");
    std::size_t number = 0;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        // This steps past the line feed. After a last line without one, the position lies beyond
        // the text and the loop ends; a final line feed does not produce an extra empty line.
        at = end + 1;
        // Comments and empty lines count too, so the number in a message matches what an editor
        // shows.
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') {
            lines_.push_back({std::nullopt, line});
            continue;
        }
        std::string why;
        if (auto pair = ParsePairLine(line, why)) {
            // The index is taken before the pair is appended, so it is the place the pair is about
            // to fill. Swapping the two steps would point one too far.
            lines_.push_back({pairs_.size(), {}});
            pairs_.push_back(std::move(*pair));
        } else {
            lines_.push_back({std::nullopt, line});
            problems.push_back("Line " + std::to_string(number) + " of " + path +
                               " holds no card key pair and is kept as it is: " + why + ".");
        }
    }
    return true;
}

std::string CardKeyStore::Text(const std::vector<Line>& lines,
                               const std::vector<CardKeyPair>& pairs) {
    std::string text;
    for (const Line& line : lines) {
        if (line.pair) {
            const CardKeyPair& p = pairs[*line.pair];
            text += KeyHex(p.publicKey) + ' ' + KeyHex(p.secretKey);
            if (!p.label.empty()) text += ' ' + p.label;
        } else {
            text += line.text;
        }
        // Lines are written with CR LF whatever the file had before; Load drops the CR again.
        text += "\r\n";
    }
    return text;
}

std::string CardKeyStore::Text() const { return Text(lines_, pairs_); }

platform::Status CardKeyStore::Write(const std::vector<Line>& lines, const std::vector<CardKeyPair>& pairs) const {
    if (!writable_)
        return platform::Error{"The card keys in " + path_ +
                               " could not be read at start-up; the file is left as it is, so that no key pair "
                               "in it is lost.",
                               {}, {}};
    // A key file kept elsewhere behind a link (a folder of dotfiles, say) stays there, as
    // the settings do: the file the link leads to is rewritten, and the link stays.
    std::filesystem::path file = path_;
    std::error_code linkError;
    if (std::filesystem::is_symlink(file, linkError)) {
        file = std::filesystem::canonical(file, linkError);
        if (linkError) return platform::Error{"Unable to write to " + path_ + ": the link leads to no file", {}, {}};
    }
    std::string text = Text(lines, pairs);
    const platform::Status written = platform::WriteFileAtomically(file, text, 0600);
    // The text holds the secret keys in hexadecimal, so it is wiped before its memory is released.
    // An ordinary fill just before destruction could be optimised away, which sodium_memzero
    // prevents.
    sodium_memzero(text.data(), text.size());
    if (written) return {};
    // Named as the user set it, the link rather than the file it leads to.
    return platform::Error{"Unable to write to", path_, written.GetError().reason};
}

platform::Result<CardKeyPair> CardKeyStore::MakeKeyPair(const std::string& label) {
    if (const auto started = StartSodium(); !started) return started.GetError();
    // Without an earlier Load there is no path, and the pair goes to the default file.
    if (path_.empty()) path_ = FilePath();
    CardKeyPair pair;
    crypto_box_keypair(pair.publicKey.data(), pair.secretKey.data());
    pair.label = OneLine(label);
    auto lines = lines_;
    auto pairs = pairs_;
    // The new line refers to the index its pair receives in the next step.
    lines.push_back({pairs.size(), {}});
    pairs.push_back(pair);
    if (const auto written = Write(lines, pairs); !written) return written.GetError();
    lines_ = std::move(lines);
    pairs_ = std::move(pairs);
    return pair;
}

platform::Status CardKeyStore::Remove(std::size_t index) {
    if (index >= pairs_.size()) return platform::Error{"There is no key pair " + std::to_string(index + 1) + " to remove.", {}, {}};
    std::vector<Line> lines;
    std::vector<CardKeyPair> pairs;
    for (const Line& line : lines_) {
        if (!line.pair) {
            lines.push_back(line);
        } else if (*line.pair != index) {
            // Indexes are renumbered as the kept pairs move up: removing 1 from 0, 1, 2 makes the
            // line that pointed to 2 point to 1. Kept text lines hold their places.
            lines.push_back({pairs.size(), {}});
            pairs.push_back(pairs_[*line.pair]);
        }
    }
    if (const auto written = Write(lines, pairs); !written) return written;
    lines_ = std::move(lines);
    pairs_ = std::move(pairs);
    return {};
}

// The header states the overhead as a plain number, so that its users need not include sodium.h;
// this stops the build if the library's value differs.
static_assert(kSealedOverhead == crypto_box_SEALBYTES);

std::optional<std::string> OpenSealedCardNumber(std::string_view value,
                                                const std::vector<CardKeyPair>& pairs) {
    // Unopened, the order stays as it is for a run that can open it.
    if (!StartSodium() || value.size() < crypto_box_SEALBYTES) return std::nullopt;
    // The length test above keeps this subtraction from wrapping around. A value of 64 bytes holds
    // a number of 16, and one of exactly 48 an empty number.
    std::string number(value.size() - crypto_box_SEALBYTES, '\0');
    for (const CardKeyPair& pair : pairs) {
        // A sealed box is authenticated, so a pair that does not fit makes the call fail rather
        // than yield garbage. The same buffer can therefore serve the next attempt.
        if (crypto_box_seal_open(reinterpret_cast<unsigned char*>(number.data()),
                                 reinterpret_cast<const unsigned char*>(value.data()),
                                 value.size(), pair.publicKey.data(),
                                 pair.secretKey.data()) == 0)
            return number;
    }
    return std::nullopt;
}

bool LooksLikeCardNumber(std::string_view text) {
    std::size_t digits = 0;
    for (const char c : text) {
        // Bytes from 0x80 up fail either way: as negative values below 0x20 where char is signed,
        // above 0x7E where it is not.
        if (c < 0x20 || c > 0x7E) return false;
        if (c >= '0' && c <= '9') ++digits;
    }
    // Blanks and dashes are allowed but not counted: "1234 5678" has 8 digits and passes,
    // "1234-567" has 7 and does not.
    return digits >= 8;
}

platform::Status CardKeyStore::SaveCopy(const std::filesystem::path& target) const {
    if (platform::Status saved = platform::WriteFileAtomically(target, Text(), 0600); !saved)
        return platform::Error{"Cannot save a copy of the key file", target,
                               saved.GetError().reason};
    return {};
}

void LoadCardKeys(CardKeyStore& store, DeskUi& ui) {
    std::vector<std::string> problems;
    // The result can be ignored, since a false return always leaves an entry in problems; warnings
    // about single lines or permissions come with true and are shown as well.
    store.Load(CardKeyStore::FilePath(), problems);
    if (problems.empty()) return;
    std::string text;
    for (const std::string& p : problems) text += (text.empty() ? "" : "\n") + p;
    ui.Message(text);
}

}  // namespace orvandel
