// Decoding: each order's card number is deciphered and appended as one readable line, every
// order met is logged, and the orders decoded in the run can be printed.
#include "email/decode_run.h"
#include "shell/desk_settings.h"

#include "platform/card_cipher.h"
#include "platform/file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace orvandel {
namespace {

std::string Prefix(const std::string& text, size_t capacity) {
    return text.size() > capacity ? text.substr(0, capacity) : text;
}

}  // namespace

DecodeRun::DecodeRun(EmailUi& ui, const DeskSettings& settings, const std::string& name,
                     bool wholeFolder, std::vector<CardKeyPair> keyPairs)
    : OrderScan(ui, settings, name, wholeFolder), keyPairs_(std::move(keyPairs)) {}

platform::Status DecodeRun::Decode() {
    platform::Status status;
    if (!wholeFolder_) {
        if (auto decoded = DecodeOrderFile(name_); !decoded) status = decoded.GetError();
    } else {
        SearchFolder([this, &status](const std::string& path) {
            Count(filesExamined_);
            auto decoded = DecodeOrderFile(path);
            if (!decoded) status = decoded.GetError();
            return decoded.Ok();
        });
    }
    CloseLog();
    return status;
}

platform::Result<bool> DecodeRun::DecodeOrderFile(const std::string& path) {
    if (filesExamined_ == 0) filesExamined_ = 1;
    OrderFile file = OpenOrderFile(path);
    if (!file.fd) {
        ui_.Message("Error opening " + path);
        return false;
    }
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

    TagsEnd end = ReadTags(path, order, [&](const std::string& name, const std::string& value) {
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
    // The decoded line goes after the file's last line as a reader sees it: read on to it
    // when the scan stopped short.
    if (end == TagsEnd::Ended && !order.AtEnd()) {
        std::string rest;
        while (order.ReadLine(rest)) {}
        if (order.Failed()) {
            ui_.Message("Error reading " + path);
            end = TagsEnd::Unreadable;
        }
    }
    order.Close();
    // Part of an order is neither logged nor marked decoded; a later run reads it whole.
    if (end == TagsEnd::Unreadable) return false;

    if (logFile_ || OpenLog()) {
        if (!WriteLogLine(sale_.Text())) ui_.Message("Unable to save sale info to " + logName_);
        else notes_.NoteLine(settings_.Data + std::string(kLogNotesName), lineAt_,
                             ui_.ShortDateFormat(), path);
    }
    // Older tools end a file with Ctrl+Z, after which a reader sees nothing: the decoded
    // line goes before it.
    const std::int64_t viewEnd = order.CtrlZAt() >= 0 ? order.CtrlZAt() : file.size;
    // The last line without its line end (a killed run, an editor that saved it again).
    const bool lastOpen = order.AtEnd() && (order.LineEnd().empty() || order.LineEnd() == "\r");
    const std::int64_t lastStart = order.LineStart();
    if (end == TagsEnd::Cleared && !(cardSeen && lastOpen)) return true;  // decoded already
    if (!cardSeen) {
        Count(filesProcessed_);
        decoded_.push_back(path);
        return true;
    }
    if (!cardRead) {
        // Marked decoded with a wrong number, the order would be lost for good: it stays as
        // it is, for a later run with the right key.
        ui_.Message("Cannot read the card number in " + path +
                    ": no card key of this desk fits it.");
        return true;
    }
    const std::string line = DecodedLine();
    if (lastOpen) {
        std::string last;
        if (viewEnd - lastStart <= static_cast<std::int64_t>(line.size()) + 1) {
            last.resize(static_cast<std::size_t>(viewEnd - lastStart));
            last.resize(platform::PreadAll(file.fd.Get(), lastStart, last.data(), last.size()));
            if (!last.empty() && last.back() == '\r') last.pop_back();
        }
        if (end == TagsEnd::Cleared && last == line) {
            // Whole but for its line end: completed, and decoded as it was.
            if (auto written = WriteDecodedEnd(path, file, viewEnd, viewEnd,
                                               order.LineEnd().empty() ? "\r\n" : "\n");
                !written)
                return written.GetError();
            return true;
        }
        if (!last.empty() && last.size() < line.size() && line.starts_with(last)) {
            // Cut short: the whole line takes its place.
            Count(filesProcessed_);
            decoded_.push_back(path);
            if (auto written = WriteDecodedEnd(path, file, lastStart, viewEnd, line + "\r\n"); !written)
                return written.GetError();
            return true;
        }
        // Some other decoded line: the order's own, never cut.
        if (end == TagsEnd::Cleared) return true;
    }
    Count(filesProcessed_);
    decoded_.push_back(path);
    // The line goes on a line of its own even when the file's last line has no line end;
    // glued onto the last tag it would hide "<CCLR>" from every later run.
    const bool ended = !order.LineEnd().empty();
    if (auto written = WriteDecodedEnd(path, file, viewEnd, viewEnd, (ended ? "" : "\r\n") + line + "\r\n");
        !written)
        return written.GetError();
    return true;
}

std::string DecodeRun::DecodedLine() const {
    return "<CCLR> Decoded " + cardType_ + " number: " + cardNumber_ + " X " + cardExpiration_;
}

std::optional<std::string> DecodeRun::ReadCardNumber(const std::string& value) const {
    // An order sent without card data (a free product by an earlier unlocker, a publisher
    // who takes no card) is decoded with an empty number.
    if (value.empty()) return std::string();
    if (value.size() >= kSealedOverhead) {
        // What a pair of this desk opens is the customer's own text, whatever it holds.
        return OpenSealedCardNumber(value, keyPairs_);
    }
    for (const std::string_view key : {std::string_view(settings_.CardKey), platform::kDefaultCardKey}) {
        if (key.empty()) continue;
        // Unopened, as a sealed number the library cannot open: the order stays for a run
        // that can.
        platform::Result<std::string> number = platform::DecipherCardNumber(value, key);
        if (!number) return std::nullopt;
        if (LooksLikeCardNumber(*number)) return std::move(number).Value();
    }
    return std::nullopt;
}

DecodeRun::OrderFile DecodeRun::OpenOrderFile(const std::string& path) {
    OrderFile file;
    file.fd = platform::OpenRegularFile(path, O_RDWR, 0, &file.size);
    if (!file.fd) {
        // A file that cannot be written is still read, logged and counted; only its
        // decoded line cannot go on.
        file.writeError = errno;
        file.fd = platform::OpenRegularFile(path, O_RDONLY, 0, &file.size);
    }
    return file;
}

platform::Status DecodeRun::WriteDecodedEnd(const std::string& path, OrderFile& file,
                                            std::int64_t from, std::int64_t end,
                                            const std::string& bytes) {
    const auto fail = [&path](int err) {
        return platform::Error{"Unable to write to", path, std::error_code(err, std::generic_category())};
    };
    if (file.writeError != 0) {
        // One order that may not be written (read-only) is told; the run goes on with the
        // next, which a full disk (below) would not let it.
        ui_.Message(fail(file.writeError).Describe());
        return {};
    }
    // What is replaced and what follows it, to write back behind the new bytes and, should
    // the write fail, in place again: nothing half written stays behind.
    std::string old(static_cast<std::size_t>(std::max<std::int64_t>(0, file.size - from)), '\0');
    errno = 0;
    if (platform::PreadAll(file.fd.Get(), from, old.data(), old.size()) != old.size())
        return fail(errno != 0 ? errno : EIO);
    const std::string out = bytes + old.substr(static_cast<std::size_t>(end - from));
    if (!platform::PwriteAll(file.fd.Get(), from, out)) {
        const int err = errno;
        if (!platform::PwriteAll(file.fd.Get(), from, old)) {}
        if (::ftruncate(file.fd.Get(), static_cast<off_t>(file.size)) != 0) {}
        return fail(err);
    }
    const std::int64_t size = from + static_cast<std::int64_t>(out.size());
    if (size < file.size && ::ftruncate(file.fd.Get(), static_cast<off_t>(size)) != 0)
        return fail(errno);
    if (!file.fd.Close()) return fail(errno);
    return {};
}

}  // namespace orvandel
