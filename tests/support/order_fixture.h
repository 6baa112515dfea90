#pragma once

// Order files as the unlocker writes them, and a recorder for what a job shows.
#include "platform/card_cipher.h"
#include "email/card_keys.h"
#include "email/email_ui.h"
#include "testsupport/recording_email_ui.h"
#include "testsupport/mail_text.h"

#include <sodium.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace support {

// Upper-case hexadecimal digits, two a byte, as the unlocker writes tag values.
inline std::string Hex(std::string_view bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

struct Order {
    std::string publisherEmail = "orders@harbourlane.example";
    std::string voicePhone = "555-0100";
    std::string productName = "Tide Tables";
    std::string price = "24.95";
    std::string name = "Ada Quill";
    std::string company = "Quill & Daughters";
    std::string address = "12 Mill Road\r\nUnit 4";
    std::string city = "Fairport, NY 14450";
    std::string email = "ada@quill.example";
    std::string dayPhone = "555-0199";
    std::string fax = "";
    std::string productCode = "TT-200";
    bool free = false;
    std::string brand = "VISA";
    std::string cardNumber = "4111111111111111";
    std::string expiration = "08/29";
    std::string key;  // empty: the default key text
};

inline std::string Tag(std::string_view tag, std::string_view value) {
    return std::string(tag) + Hex(value) + "\r\n";
}

// The letter lines of an e-mail order (the part a reply quotes).
inline std::vector<std::string> LetterLines(const Order& o) {
    std::vector<std::string> lines;
    lines.push_back("Email this order to: " + o.publisherEmail);
    lines.push_back("Or call us at: " + o.voicePhone);
    std::string rule = " -";
    for (int i = 0; i < 20; ++i) rule += "  -";
    lines.push_back(rule);
    lines.push_back("I wish to order " + o.productName +
                    (o.free ? std::string(" for free.") : " for just $" + o.price));
    lines.push_back("");
    lines.push_back(o.name);
    if (!o.company.empty()) lines.push_back(o.company);
    std::string_view address = o.address;
    for (size_t at; (at = address.find("\r\n")) != std::string_view::npos;) {
        lines.emplace_back(address.substr(0, at));
        address.remove_prefix(at + 2);
    }
    lines.emplace_back(address);
    lines.push_back(o.city);
    lines.push_back(o.email);
    lines.push_back(o.dayPhone + " (Voice)");
    if (!o.fax.empty()) lines.push_back(o.fax + " (Fax)");
    if (!o.free) lines.push_back(o.brand + ": (Encypted for your safety) ");
    return lines;
}

inline const char* const kSeparator =
    " - - - - Please Do Not Change Anything Below This Line - - - - ";

// The whole order form file of an e-mail order, CR LF line ends.
inline std::string OrderForm(const Order& o) {
    std::string f;
    for (const auto& l : LetterLines(o)) f += l + "\r\n";
    f += std::string(kSeparator) + "\r\n";
    f += "\r\n<QVOF>\r\n<PLAT>57494E3358\r\n\r\n";
    f += Tag("<NAMA>", o.name) + Tag("<COMP>", o.company) + Tag("<ADD1>", o.address) +
         Tag("<CITA>", o.city) + Tag("<EML1>", o.email) + Tag("<PHN1>", o.dayPhone) +
         Tag("<FAX1>", o.fax) + Tag("<QSKU>", o.productCode);
    if (o.free) return f + "<CCLR>\r\n";
    // The cipher is an XOR with a keystream, so deciphering also enciphers.
    return f + Tag("<CTYP>", o.brand) +
           Tag("<CCNO>", platform::DecipherCardNumber(o.cardNumber, o.key).Value()) +
           Tag("<CEXP>", o.expiration);
}

// The form with its "<CCNO>" line carrying `value` instead.
inline std::string WithCardValue(const std::string& form, std::string_view value) {
    const size_t at = form.find("<CCNO>");
    const size_t end = form.find("\r\n", at) + 2;
    return form.substr(0, at) + Tag("<CCNO>", value) + form.substr(end);
}

// A key pair made with libsodium directly, and a number sealed for it, as an unlocker
// packed with its public key seals it.
inline orvandel::CardKeyPair MakePair(std::string label) {
    if (sodium_init() < 0) return {};
    orvandel::CardKeyPair pair;
    crypto_box_keypair(pair.publicKey.data(), pair.secretKey.data());
    pair.label = std::move(label);
    return pair;
}
inline std::string Seal(std::string_view number, const orvandel::CardKeyPair& pair) {
    std::string box(number.size() + crypto_box_SEALBYTES, '\0');
    crypto_box_seal(reinterpret_cast<unsigned char*>(box.data()),
                    reinterpret_cast<const unsigned char*>(number.data()), number.size(),
                    pair.publicKey.data());
    return box;
}

// Same text with lone LF line ends, as a mail client here saves it.
inline std::string WithLf(std::string text) {
    for (size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
    return text;
}

using testsupport::HardWrapped;
using testsupport::RecordingEmailUi;

}  // namespace support
