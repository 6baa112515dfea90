// Decoding: each order's card number is deciphered and appended as one readable line, every
// order met is logged, and the orders decoded in the run can be printed.
#include "email/email.h"
#include "shell/desk_settings.h"

#include "platform/card_cipher.h"
#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace orvandel {
namespace {

std::string Prefix(const std::string& text, size_t capacity) {
    return text.size() > capacity ? text.substr(0, capacity) : text;
}

}  // namespace

void TEmail::Decode() {
    if (!wholeFolder_) {
        DecodeOrderFile(name_);
        return;
    }
    SearchFolder([this](const std::string& path) {
        Count(filesExamined_);
        DecodeOrderFile(path);
    });
}

bool TEmail::DecodeOrderFile(const std::string& path) {
    if (filesExamined_ == 0) filesExamined_ = 1;
    DropPartialDecodedLine(path);
    LineReader order;
    if (!OpenOrder(path, order)) return false;
    Count(emailFiles_);
    sale_.Begin(ui_.ShortDate());
    bool cardSeen = false;
    bool cardRead = false;
    // Each order's card data is its own: an order that lacks a card tag must not show
    // the previous customer's value in its decoded line.
    cardType_.clear();
    cardNumber_.clear();
    cardExpiration_.clear();

    const TagsEnd end = ReadTags(path, order, [&](const std::string& name, const std::string& value) {
        if (name == "<CCNO>") {
            cardSeen = true;
            const auto number = ReadCardNumber(value);
            cardRead = number.has_value();
            cardNumber_ = Prefix(number.value_or(std::string()), kCardNumberCapacity);
        } else if (name == "<CEXP>") {
            cardExpiration_ = Prefix(value, kCardExpirationCapacity);
        } else if (name == "<CTYP>") {
            cardType_ = value;
        } else {
            sale_.Offer(name, value);
        }
    });
    order.Close();
    // Part of an order is neither logged nor marked decoded; a later run reads it whole.
    if (end == TagsEnd::Unreadable) return false;
    const bool clearSeen = end == TagsEnd::Cleared;

    if (OpenLog()) {
        if (!WriteLogLine(sale_.Text())) ui_.Message("Unable to save sale info to " + logName_);
        CloseLog();
    }
    if (cardSeen && !cardRead && !clearSeen) {
        // Marked decoded with a wrong number, the order would be lost for good: it stays as
        // it is, for a later run with the right key.
        ui_.Message("Cannot read the card number in " + path +
                    ": no card key of this desk fits it.");
        return true;
    }
    if (!clearSeen) {
        Count(filesProcessed_);
        decoded_.push_back(path);
    }
    if (cardSeen && !clearSeen) AppendDecodedLine(path);
    return true;
}

std::optional<std::string> TEmail::ReadCardNumber(const std::string& value) const {
    if (value.size() >= kSealedOverhead) {
        auto number = OpenSealedCardNumber(value, keyPairs_);
        if (number && LooksLikeCardNumber(*number)) return number;
        return std::nullopt;
    }
    for (const std::string_view key : {std::string_view(settings_.CardKey), platform::kDefaultCardKey}) {
        if (key.empty()) continue;
        std::string number = platform::DecipherCardNumber(value, key);
        if (LooksLikeCardNumber(number)) return number;
    }
    return std::nullopt;
}

void TEmail::DropPartialDecodedLine(const std::string& path) {
    static constexpr std::string_view kDecoded = "<CCLR> Decoded ";
    // A whole decoded line is a few hundred bytes at the most.
    constexpr off_t kTail = 1024;
    const platform::UniqueFd fd = platform::OpenRegularFile(path, O_RDWR);
    struct stat st {};
    if (!fd || ::fstat(fd.Get(), &st) != 0 || st.st_size == 0) return;
    const off_t from = std::max<off_t>(0, st.st_size - kTail);
    std::string tail(static_cast<std::size_t>(st.st_size - from), '\0');
    tail.resize(platform::PreadAll(fd.Get(), from, tail.data(), tail.size()));
    if (tail.empty() || tail.back() == '\n') return;
    const std::size_t lineStart = tail.find_last_of('\n') + 1;  // npos + 1 is 0
    if (lineStart == 0 && from > 0) return;  // a last line longer than any decoded one
    const std::string_view last = std::string_view(tail).substr(lineStart);
    // A free order's own clear tag saved without its line end is no cut decoded line: a
    // decoded line follows only an order with a card number.
    const bool ownClearTag = last == kClearTag && tail.find("<CCNO>") == std::string::npos;
    const bool partial = !ownClearTag && (last.starts_with(kDecoded) ||
                                          (!last.empty() && kDecoded.starts_with(last)));
    if (partial) {
        if (::ftruncate(fd.Get(), from + static_cast<off_t>(lineStart)) != 0) {}
    }
}

void TEmail::AppendDecodedLine(const std::string& path) {
    std::string line = "<CCLR> Decoded " + cardType_ + " number: " + cardNumber_ + " X " +
                       cardExpiration_ + "\r\n";
    const auto fail = [&path](int err) {
        throw std::runtime_error("Unable to write to " + path + ": " + std::strerror(err));
    };
    platform::UniqueFd fd = platform::OpenFd(path, O_RDWR | O_APPEND);
    if (!fd) fail(errno);
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0) fail(errno);
    // The line goes on a line of its own even when the file's last line has no line end;
    // glued onto the last tag it would hide "<CCLR>" from every later run.
    char last = '\n';
    if (st.st_size > 0 && platform::PreadAll(fd.Get(), st.st_size - 1, &last, 1) != 1) last = '\n';
    if (last != '\r' && last != '\n') line.insert(0, "\r\n");
    if (!platform::WriteAll(fd.Get(), line)) {
        const int err = errno;
        // Nothing half written stays behind: a partial line could pass for a decoded one.
        if (::ftruncate(fd.Get(), st.st_size) != 0) {}
        fail(err);
    }
    if (!fd.Close()) fail(errno);
}

void PrintFiles(EmailUi& ui, const std::vector<std::string>& paths, LinePrinter& printer) {
    if (!printer.Open()) {
        ui.Message("Cannot open connection to printer");
        return;
    }
    for (int i = 0; i < 3; ++i) printer.PrintLine(std::string());
    LineReader file;
    std::string line;
    for (const std::string& path : paths) {
        if (!file.Open(path)) {
            ui.Message("Cannot open " + path + " for printing");
            break;
        }
        while (file.ReadLine(line)) printer.PrintLine("      " + line);
        file.Close();
        if (file.Failed()) {
            ui.Message("Error reading " + path);
            break;
        }
    }
    printer.Close();
}

}  // namespace orvandel
