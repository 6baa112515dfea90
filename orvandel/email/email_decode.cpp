// Decoding: each order's card number is deciphered and appended as one readable line, every
// order met is logged, and the orders decoded in the run can be printed.
#include "email/email.h"
#include "shell/desk_settings.h"

#include "platform/card_cipher.h"
#include "platform/file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace orvandel {
namespace {

std::string Prefix(const std::string& text, size_t capacity) {
    return text.size() > capacity ? text.substr(0, capacity) : text;
}

}  // namespace

void DecodeRun::Decode() {
    if (!wholeFolder_) {
        DecodeOrderFile(name_);
    } else {
        SearchFolder([this](const std::string& path) {
            Count(filesExamined_);
            DecodeOrderFile(path);
        });
    }
    CloseLog();
}

bool DecodeRun::DecodeOrderFile(const std::string& path) {
    if (filesExamined_ == 0) filesExamined_ = 1;
    OrderFile file = OpenOrderFile(path);
    if (!file.fd) {
        ui_.Message("Error opening " + path);
        return false;
    }
    DropPartialDecodedLine(file);
    LineReader order;
    order.Read(file.fd.Get());
    if (!FindOrder(path, order)) return false;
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

    if (logFile_ || OpenLog()) {
        if (!WriteLogLine(sale_.Text())) ui_.Message("Unable to save sale info to " + logName_);
        else notes_.NoteLine(settings_.Data + std::string(kLogNotesName), lineAt_,
                             ui_.ShortDateFormat(), path);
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
    if (cardSeen && !clearSeen) AppendDecodedLine(path, file);
    return true;
}

std::optional<std::string> DecodeRun::ReadCardNumber(const std::string& value) const {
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

DecodeRun::OrderFile DecodeRun::OpenOrderFile(const std::string& path) {
    OrderFile file;
    file.fd = platform::OpenRegularFile(path, O_RDWR | O_APPEND, 0, &file.size);
    if (!file.fd) {
        // A file that cannot be written is still read, logged and counted; only its
        // decoded line cannot go on.
        file.writeError = errno;
        file.fd = platform::OpenRegularFile(path, O_RDONLY, 0, &file.size);
    }
    return file;
}

void DecodeRun::DropPartialDecodedLine(OrderFile& file) {
    static constexpr std::string_view kDecoded = "<CCLR> Decoded ";
    // A whole decoded line is a few hundred bytes at the most.
    constexpr std::int64_t kTail = 1024;
    if (file.size == 0) return;
    const std::int64_t from = std::max<std::int64_t>(0, file.size - kTail);
    std::string tail(static_cast<std::size_t>(file.size - from), '\0');
    const std::size_t got = platform::PreadAll(file.fd.Get(), from, tail.data(), tail.size());
    // A last byte that cannot be read counts as a line end, so no line end is added.
    file.endsLine = got != tail.size() || tail.back() == '\r' || tail.back() == '\n';
    tail.resize(got);
    if (file.writeError != 0 || tail.empty() || tail.back() == '\n') return;
    const std::size_t lineStart = tail.find_last_of('\n') + 1;  // npos + 1 is 0
    if (lineStart == 0 && from > 0) return;  // a last line longer than any decoded one
    const std::string_view last = std::string_view(tail).substr(lineStart);
    // A free order's own clear tag saved without its line end is no cut decoded line: a
    // decoded line follows only an order with a card number.
    const bool ownClearTag = last == kClearTag && tail.find("<CCNO>") == std::string::npos;
    const bool partial = !ownClearTag && (last.starts_with(kDecoded) ||
                                          (!last.empty() && kDecoded.starts_with(last)));
    if (partial && ::ftruncate(file.fd.Get(), static_cast<off_t>(from) + static_cast<off_t>(lineStart)) == 0) {
        file.size = from + static_cast<std::int64_t>(lineStart);
        file.endsLine = true;
    }
}

void DecodeRun::AppendDecodedLine(const std::string& path, OrderFile& file) {
    std::string line = "<CCLR> Decoded " + cardType_ + " number: " + cardNumber_ + " X " +
                       cardExpiration_ + "\r\n";
    const auto fail = [&path](int err) {
        throw std::runtime_error("Unable to write to " + path + ": " + std::strerror(err));
    };
    if (file.writeError != 0) fail(file.writeError);
    // The line goes on a line of its own even when the file's last line has no line end;
    // glued onto the last tag it would hide "<CCLR>" from every later run.
    if (!file.endsLine) line.insert(0, "\r\n");
    if (!platform::WriteAll(file.fd.Get(), line)) {
        const int err = errno;
        // Nothing half written stays behind: a partial line could pass for a decoded one.
        if (::ftruncate(file.fd.Get(), static_cast<off_t>(file.size)) != 0) {}
        fail(err);
    }
    if (!file.fd.Close()) fail(errno);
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
