/*
 * Turns the publisher's "key = value" text into a checked ProductFile. Reading goes in two passes:
 * the lines are first gathered into a map, which catches malformed lines and repeated keys while
 * line numbers are still known, and then each value is converted and stored by its key. Required
 * keys are checked last, against the gathered map. The first problem met ends the reading with a
 * refusal, so a caller gets either a complete product or one message.
 */
#include "product_file.h"

#include "payload/payload_layout.h"

#include "platform/file_io.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>

#include <cctype>
#include <fstream>
#include <map>
#include <sstream>

namespace packager {
namespace {

// The "\r" matters for files with CR LF line ends, because std::getline removes only the "\n".
// Text made up only of blanks comes back empty.
std::string Trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

// Flags from a list of words separated by spaces or commas.
platform::Result<std::uint16_t> ReadFlags(const std::string& field, const std::string& value,
                                          const std::map<std::string, std::uint16_t>& words) {
    // Commas become spaces so that one stream extraction splits both forms: "Visa, amex" gives the
    // words "visa" and "amex", and the result is both bits joined. An empty list gives 0.
    std::string list = value;
    for (char& c : list) if (c == ',') c = ' ';
    std::istringstream in(list);
    std::uint16_t flags = 0;
    for (std::string word; in >> word;) {
        // The cast to unsigned char is needed because std::tolower is undefined for negative
        // values, which UTF-8 bytes can be where char is signed.
        for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const auto it = words.find(word);
        if (it == words.end()) {
            std::string known;
            for (const auto& [name, bit] : words) known += (known.empty() ? "" : ", ") + name;
            return Refusal(field + ": unknown value \"" + word + "\" (known: " + known + ")");
        }
        // Joined with OR, so a word given twice changes nothing.
        flags |= it->second;
    }
    return flags;
}

}  // namespace

// The refusal names the field but does not repeat the text that was given.
platform::Result<payload::CardPublicKey> ReadCardPublicKey(const std::string& field,
                                                           const std::string& hex) {
    const auto key = payload::ParseCardPublicKey(hex);
    if (!key) return Refusal(field + ": not 64 hexadecimal digits");
    return *key;
}

// Keep this in step with the keys `take` accepts in ProductFile::Read. Of the lengths listed here,
// Read itself checks only the 5-character minimum of product_code.
const char* const kProductFileHelp =
    "Product file keys (\"key = value\", one a line, \"#\" starts a comment line):\n"
    "  publisher_name   publisher's name, up to 27 characters\n"
    "  voice_phone      telephone number for orders, up to 18 characters\n"
    "  fax_phone        fax number, up to 18 characters\n"
    "  email_address    e-mail address for orders, up to 63 characters\n"
    "  product_code     order code, 5 to 10 characters (required)\n"
    "  product_name     product name, up to 27 characters (required)\n"
    "  price            price in dollars: digits, a point, spaces; up to 7 characters;\n"
    "                   empty or only zeros means free\n"
    "  cards            accepted cards: visa mastercard amex discover\n"
    "  order_methods    order methods on offer: phone fax email\n"
    "  run_option       after installing: 0 do not offer to run the program, 1 run it\n"
    "                   at once, 3 ask first\n"
    "  folder_name      folder the installation creates (8.3 name); empty = none\n"
    "  card_public_key  the desk's card public key, 64 hexadecimal digits (Card Keys\n"
    "                   at the desk): card numbers are sealed so that only the desk\n"
    "                   holding its secret key can read them. Preferred.\n"
    "  card_key         card number key text, up to 255 characters, for an unlocker\n"
    "                   without card_public_key (default \"Tessaline order desk\");\n"
    "                   it travels in the unlocker, so anyone holding one can read the\n"
    "                   card numbers it enciphers\n"
    "  description      description text file, UTF-8 (required)\n"
    "  logo             logo picture: PNG, JPEG, BMP or any other picture Qt reads;\n"
    "                   made a bitmap the unlocker shows (8 bits a pixel with a palette\n"
    "                   for up to 256 colours, else 24), scaled into 138 x 138 pixels\n"
    "                   keeping its proportions; optional\n"
    "  items            folder holding the product's files and folders (required)\n"
    "  main_item        the entry of that folder to pack first: the product's program\n"
    "                   (required)\n"
    "Relative file names are taken from the product file's folder.\n";

std::string ReadFailure(const std::error_code& reason) {
    const bool special = reason == std::errc::invalid_argument || reason == std::errc::is_a_directory;
    return special ? "is not a regular file" : reason.message();
}

platform::Result<ProductFile> ProductFile::Read(const std::filesystem::path& path) {
    // A folder, a FIFO or a device named as the product file is unreadable, never waited on.
    const platform::Result<std::string> bytes = platform::ReadSmallFile(path);
    if (!bytes) return Refusal(path.string() + ": cannot be read: " + ReadFailure(bytes.GetError().reason));
    std::istringstream in(*bytes);
    const std::string where = path.string();
    const std::filesystem::path base = path.parent_path();
    // For a product file "kits/a.txt", "logo.png" becomes "kits/logo.png"; an absolute path stays
    // as it is, and so does a relative one when the product file was named without a folder. An
    // empty value would come out as the folder itself, so optional paths must be tested for empty
    // before they get here.
    const auto resolve = [&](const std::string& v) {
        std::filesystem::path p(v);
        return p.is_absolute() || base.empty() ? p : base / p;
    };

    std::map<std::string, std::string> values;
    std::string line;
    // The count goes up in the loop header, so lines skipped with `continue` are counted too and
    // the number in a refusal matches what an editor shows.
    for (int number = 1; std::getline(in, line); ++number) {
        const std::string text = Trim(line);
        if (text.empty() || text[0] == '#') continue;
        // Only the first "=" splits the line, so a value may contain more of them. A "#" further
        // along the line is likewise part of the value.
        const auto eq = text.find('=');
        if (eq == std::string::npos)
            return Refusal(where + ": line " + std::to_string(number) + ": expected \"key = value\"");
        const std::string key = Trim(text.substr(0, eq));
        // emplace leaves an existing entry alone and returns false, which is how a repeated key is
        // noticed, even when both values are the same.
        if (!values.emplace(key, Trim(text.substr(eq + 1))).second)
            return Refusal(where + ": line " + std::to_string(number) + ": " + key + " given twice");
    }

    ProductFile p;
    // Plain text keys point straight at their members of `p`, so a new one needs only an entry
    // here. The pointers are good only while this local `p` lives.
    const std::map<std::string, std::string*> texts = {
        {"publisher_name", &p.publisherName}, {"voice_phone", &p.voicePhone},
        {"fax_phone", &p.faxPhone},           {"email_address", &p.emailAddress},
        {"product_code", &p.productCode},     {"product_name", &p.productName},
        {"price", &p.priceText},              {"folder_name", &p.folderName},
        {"card_key", &p.cardKey},             {"main_item", &p.mainItem},
    };
    // One key's value into `p`; a refusal names the key.
    const auto take = [&](const std::string& key, const std::string& value) -> platform::Status {
        if (auto it = texts.find(key); it != texts.end()) {
            *it->second = value;
            // Set even for an empty value, so a card_key line left blank can be told from one that
            // is absent.
            if (key == "card_key") p.hasCardKey = true;
        } else if (key == "cards") {
            const auto flags = ReadFlags(key, value, {{"visa", payload::kCardVisa},
                                                      {"mastercard", payload::kCardMasterCard},
                                                      {"amex", payload::kCardAmex},
                                                      {"discover", payload::kCardDiscover}});
            if (!flags) return flags.GetError();
            p.cardFlags = *flags;
        } else if (key == "order_methods") {
            const auto flags = ReadFlags(key, value, {{"phone", payload::kOrderByPhone},
                                                      {"fax", payload::kOrderByFax},
                                                      {"email", payload::kOrderByEmail}});
            if (!flags) return flags.GetError();
            p.orderMethods = *flags;
        } else if (key == "run_option") {
            // What the installer does after installing: nothing else has a meaning.
            if (value != "0" && value != "1" && value != "3")
                return Refusal(key + ": " + value + ": not one of 0 (do not offer to run the "
                               "program), 1 (run it at once), 3 (ask first)");
            // The check above leaves a single digit, so subtracting '0' gives its number: "3"
            // becomes 3.
            p.runOption = static_cast<std::uint16_t>(value[0] - '0');
        } else if (key == "card_public_key") {
            // A key left blank counts as not given: cardPublicKey stays unset instead of being
            // refused as bad hexadecimal.
            if (value.empty()) return {};
            auto parsed = ReadCardPublicKey(key, value);
            if (!parsed) return parsed.GetError();
            p.cardPublicKey = *parsed;
        } else if (key == "description") {
            p.description = resolve(value);
        } else if (key == "logo") {
            // An empty `logo` path means no logo, so a blank value must not go through `resolve`.
            if (!value.empty()) p.logo = resolve(value);
        } else if (key == "items") {
            p.items = resolve(value);
        } else {
            return Refusal(key + ": unknown key");
        }
        return {};
    };
    // The map is walked in key order, not file order: with both "cards" and "run_option" wrong,
    // "cards" is reported even if it comes later in the file. Line numbers are gone by now, so the
    // message has the file and the key.
    for (const auto& [key, value] : values)
        if (const platform::Status taken = take(key, value); !taken) return Within(where, taken.GetError());
    // A required key with nothing after its "=" is treated as missing too. Since this comes after
    // the values are taken, a bad value is reported before a missing key.
    for (const char* required : {"product_code", "product_name", "description", "items", "main_item"}) {
        const auto it = values.find(required);
        if (it == values.end() || it->second.empty())
            return Refusal(where + ": " + required + ": missing");
    }
    // The order desk files a product under a code of 5 to 10 characters.
    if (p.productCode.size() < 5)
        return Refusal(where + ": product_code: " + p.productCode +
                       ": shorter than 5 characters (5 to 10 are allowed)");
    return p;
}

}  // namespace packager
