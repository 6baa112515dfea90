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
    if (!WholeFolder) {
        DecodeOrderFile();
        return;
    }
    SearchFolder([this](const std::string& path) {
        Count(FilesExamined);
        OrderFileName = path;
        DecodeOrderFile();
    });
}

bool TEmail::DecodeOrderFile() {
    if (FilesExamined == 0) FilesExamined = 1;
    if (!OpenOrderFile()) return false;
    Count(EmailFiles);
    sale_.Begin(ui_.ShortDate());
    bool cardSeen = false;
    bool cardRead = false;
    bool clearSeen = false;
    // Each order's card data is its own: an order that lacks a card tag must not show
    // the previous customer's value in its decoded line.
    CardType.clear();
    CardNumber.clear();
    CardExpiration.clear();

    while (ReadTagLine()) {
        if (TagName.size() < 6) break;
        if (TagName == kClearTag) {
            clearSeen = true;
            break;
        }
        HexDecode();
        if (TagName == "<CCNO>") {
            cardSeen = true;
            const auto number = ReadCardNumber(TagValue);
            cardRead = number.has_value();
            CardNumber = Prefix(number.value_or(std::string()), kCardNumberCapacity);
        } else if (TagName == "<CEXP>") {
            CardExpiration = Prefix(TagValue, kCardExpirationCapacity);
        } else if (TagName == "<CTYP>") {
            CardType = TagValue;
        } else {
            sale_.Offer(TagName, TagValue);
        }
    }

    if (OpenLog()) {
        if (!WriteLogLine(sale_.Text())) ui_.Message("Unable to save sale info to " + LogName);
        CloseLog();
    }
    OrderFile.Close();
    if (cardSeen && !cardRead && !clearSeen) {
        // Marked decoded with a wrong number, the order would be lost for good: it stays as
        // it is, for a later run with the right key.
        ui_.Message("Cannot read the card number in " + OrderFileName +
                    ": no card key of this desk fits it.");
        return true;
    }
    if (!clearSeen) {
        Count(FilesProcessed);
        FileList.push_back(OrderFileName);
    }
    if (cardSeen && !clearSeen) AppendDecodedLine();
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

void TEmail::AppendDecodedLine() {
    std::string line = "<CCLR> Decoded " + CardType + " number: " + CardNumber + " X " +
                       CardExpiration + "\r\n";
    const auto fail = [this](int err) {
        throw std::runtime_error("Unable to write to " + OrderFileName + ": " +
                                 std::strerror(err));
    };
    int fd = ::open(OrderFileName.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
    if (fd < 0) fail(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        int err = errno;
        ::close(fd);
        fail(err);
    }
    // The line goes on a line of its own even when the file's last line has no line end;
    // glued onto the last tag it would hide "<CCLR>" from every later run.
    char last = '\n';
    if (st.st_size > 0 && ::pread(fd, &last, 1, st.st_size - 1) != 1) last = '\n';
    if (last != '\r' && last != '\n') line.insert(0, "\r\n");
    if (!platform::WriteAll(fd, line)) {
        int err = errno;
        // Nothing half written stays behind: a partial line could pass for a decoded one.
        if (::ftruncate(fd, st.st_size) != 0) {}
        ::close(fd);
        fail(err);
    }
    if (::close(fd) != 0) fail(errno);
}

void TEmail::PrintDecoded(LinePrinter& printer) {
    if (!printer.Open()) {
        ui_.Message("Cannot open connection to printer");
        return;
    }
    for (int i = 0; i < 3; ++i) printer.PrintLine(std::string());
    std::string line;
    for (const std::string& path : FileList) {
        OrderFileName = path;
        if (!OrderFile.Open(OrderFileName)) {
            ui_.Message("Cannot open " + OrderFileName + " for printing");
            break;
        }
        while (OrderFile.ReadLine(line)) printer.PrintLine("      " + line);
        OrderFile.Close();
    }
    printer.Close();
}

}  // namespace orvandel
