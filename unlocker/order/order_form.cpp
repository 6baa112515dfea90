#include "order/order_form.h"

#include "order/card_cipher.h"
#include "order/order_ui.h"
#include "shell/payload_message.h"
#include "shell/product_info.h"

#include "platform/cp1252.h"
#include "platform/file_io.h"
#include "platform/hex.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace unlocker {
namespace {

constexpr std::string_view kRule =
    " -  -  -  -  -  -  -  -  -  -  -  -  -  -  -  -  -  -  -  -  -";
constexpr std::string_view kSeparator =
    " - - - - Please Do Not Change Anything Below This Line - - - - ";
static_assert(kRule.size() == 62);

// The card line's label and the "<CTYP>" value. An order without a recorded brand gets a
// neutral label and an empty "<CTYP>": the desk then decodes it with an empty card type.
std::string_view CardLabel(CardBrand brand) {
    switch (brand) {
    case CardBrand::Visa: return "VISA: ";
    case CardBrand::MasterCard: return "MASTERCARD: ";
    case CardBrand::AmEx: return "AMEX: ";
    case CardBrand::Discover: return "DISCOVER: ";
    case CardBrand::None: break;
    }
    return "CARD: ";
}

std::string_view CardTypeName(CardBrand brand) {
    switch (brand) {
    case CardBrand::Visa: return "VISA";
    case CardBrand::MasterCard: return "MASTERCARD";
    case CardBrand::AmEx: return "AMEX";
    case CardBrand::Discover: return "DISCOVER";
    case CardBrand::None: break;
    }
    return {};
}

std::string WithoutBlanks(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c != ' ') out += c;
    return out;
}

// Percent-encodes everything but the characters a URL keeps as they are; `keep` names more.
std::string PercentEncoded(std::string_view text, std::string_view keep = {}) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~' || keep.find(c) != std::string_view::npos) {
            out += c;
        } else {
            out += '%';
            out += kDigits[b >> 4];
            out += kDigits[b & 0xF];
        }
    }
    return out;
}

}  // namespace

std::filesystem::path NumberedFormName(const std::filesystem::path& path, int number) {
    if (number < 2) return path;
    std::filesystem::path numbered = path;
    numbered.replace_filename(path.stem().string() + "-" + std::to_string(number) +
                              path.extension().string());
    return numbered;
}

std::optional<std::filesystem::path> CreateFormFile(const std::filesystem::path& path) {
    for (int number = 1; number <= kMaxFormNumber; ++number) {
        const std::filesystem::path candidate = NumberedFormName(path, number);
        platform::UniqueFd fd = platform::OpenFd(
            candidate, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd) {
            // The creation mask may have taken more than the group's and others' bits.
            ::fchmod(fd.Get(), 0600);
            return candidate;
        }
        if (errno != EEXIST) return std::nullopt;
    }
    return std::nullopt;
}

std::string MailtoUrl(std::string_view address, std::string_view subject, std::string_view body) {
    return "mailto:" + PercentEncoded(address, "@") + "?subject=" + PercentEncoded(subject) +
           "&body=" + PercentEncoded(body);
}

bool IsFreeOrder(std::string_view priceText) {
    // The entry dialog's own test: an order it takes without a card is written as free.
    return IsFreePrice(std::string(priceText));
}

std::string HexText(std::string_view value) { return platform::ToHex(value, platform::HexCase::Upper); }

OrderFormWriter::~OrderFormWriter() {
    if (fd_ >= 0) ::close(fd_);
}

void OrderFormWriter::WriteLine(std::string_view text) {
    text_ += text;
    text_ += "\r\n";
    buffer_ += text;
    buffer_ += "\r\n";
    if (buffer_.size() >= 4096) Flush();
}

void OrderFormWriter::WriteTagLine(std::string_view tag, std::string_view value) {
    WriteLine(std::string(tag) + HexText(value));
}

void OrderFormWriter::Flush() {
    if (!failed_ && !platform::WriteAll(fd_, buffer_)) failed_ = true;
    buffer_.clear();
}

bool OrderFormWriter::Close() {
    if (fd_ < 0) return false;
    Flush();
    if (::close(fd_) != 0) failed_ = true;
    fd_ = -1;
    return !failed_;
}

bool WriteOrderForm(const std::filesystem::path& path, OrderInfo order, std::string_view cardKey,
                    OrderUi& ui) {
    return WriteOrderForm(path, std::move(order), CardKeys{std::string(cardKey), std::nullopt}, ui);
}

bool WriteOrderForm(const std::filesystem::path& path, OrderInfo order, const CardKeys& keys,
                    OrderUi& ui) {
    const std::string price = WithoutBlanks(order.priceText);
    const bool free = IsFreeOrder(price);
    const bool fax = order.method == OrderMethod::Fax;
    // The card number's protected form before any file is made: a form that could not
    // carry it is never begun.
    std::string protectedNumber;
    if (!fax && !free) {
        platform::Result<std::string> number = ProtectCardNumber(order.cardNumber, keys);
        if (!number) {
            ui.ErrorBox(FailureMessage(number.GetError()));
            return false;
        }
        protectedNumber = std::move(number).Value();
    }

    // A fax order's letter carries the card number as typed: the file is the customer's
    // alone to read. Made exclusively under a name of its own, so an earlier form (or
    // anything else standing at the name, a link among it) is never written into.
    const std::optional<std::filesystem::path> made = CreateFormFile(path);
    if (!made) {
        ui.ErrorBox("Unable to create order form.");
        return false;
    }
    const std::filesystem::path& written = *made;
    const int fd = platform::OpenRegularFile(written, O_WRONLY | O_NOFOLLOW).Release();
    if (fd < 0) {
        ui.ErrorBox("Unable to open order form.");
        return false;
    }
    OrderFormWriter file(fd);

    if (fax) file.WriteLine("Fax this order to: " + order.faxPhone);
    else file.WriteLine("Email this order to: " + order.emailAddress);
    if (order.orderByPhone) file.WriteLine("Or call us at: " + order.voicePhone);
    file.WriteLine(kRule);
    if (fax) {
        file.WriteLine("A Fax from: " + order.customerName);
        file.WriteLine("To: " + order.publisherName);
    }
    file.WriteLine("I wish to order " + order.productName +
                   (free ? std::string(" for free.") : " for just $" + price));
    file.WriteLine("");
    file.WriteLine(order.customerName);
    if (!order.company.empty()) file.WriteLine(order.company);
    // The address's own CR LF pairs put each of its lines on a line of its own.
    file.WriteLine(order.address);
    file.WriteLine(order.cityStateZip);
    file.WriteLine(order.customerEmail);
    file.WriteLine(order.dayPhone + " (Voice)");
    if (!order.customerFax.empty()) file.WriteLine(order.customerFax + " (Fax)");
    if (!free) {
        std::string line(CardLabel(order.cardBrand));
        if (fax) line += order.cardNumber + " X " + order.cardExpiration;
        else line += "(Encypted for your safety) ";
        file.WriteLine(line);
    }

    if (!fax) {
        file.WriteLine(kSeparator);
        file.WriteLine("");
        file.WriteTagLine("<QVOF>");
        file.WriteTagLine("<PLAT>", "WIN3X");
        file.WriteLine("");
        file.WriteTagLine("<NAMA>", order.customerName);
        file.WriteTagLine("<COMP>", order.company);
        file.WriteTagLine("<ADD1>", order.address);
        file.WriteTagLine("<CITA>", order.cityStateZip);
        file.WriteTagLine("<EML1>", order.customerEmail);
        file.WriteTagLine("<PHN1>", order.dayPhone);
        file.WriteTagLine("<FAX1>", order.customerFax);
        file.WriteTagLine("<QSKU>", order.productCode);
        if (free) {
            file.WriteTagLine("<CCLR>");
        } else {
            file.WriteTagLine("<CTYP>", CardTypeName(order.cardBrand));
            file.WriteTagLine("<CCNO>", protectedNumber);
            file.WriteTagLine("<CEXP>", order.cardExpiration);
        }
    }

    if (!file.Close()) {
        // Half a form would be sent on as if it were whole.
        std::error_code ignored;
        std::filesystem::remove(written, ignored);
        ui.ErrorBox("Unable to write order form.");
        return false;
    }
    // The customer is told where the file is and where it goes; an e-mail order's box
    // also offers the new message itself, addressed, to the desk's mail program.
    const std::string publisherAddress = platform::Cp1252ToUtf8(order.emailAddress);
    const std::string text =
        "The order form has been saved as " + written.string() + ".\n" +
        (fax ? std::string("Please fax the form to us.")
             : "Please paste the form's text into an email and send it to " + publisherAddress + ".");
    const std::string mailto =
        fax ? std::string()
            : MailtoUrl(publisherAddress, "Order: " + platform::Cp1252ToUtf8(order.productName),
                        platform::Cp1252ToUtf8(file.Text()));
    ui.StatusBox(text, file.Text(), mailto);
    return true;
}

}  // namespace unlocker
