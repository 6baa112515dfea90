#include "order/order_form.h"

#include "order/card_cipher.h"
#include "order/order_ui.h"
#include "shell/product_info.h"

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

}  // namespace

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

    // A fax order's letter carries the card number as typed: the file is the customer's
    // alone to read.
    // The form goes into the file of that name itself: a symbolic link there is replaced,
    // never written through, and a FIFO, a device or a folder is no form to overwrite.
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) {
            ::unlink(path.c_str());
        } else if (!S_ISREG(st.st_mode)) {
            ui.ErrorBox("Unable to write order form.");
            return false;
        }
    }
    const int created =
        platform::OpenRegularFile(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600).Release();
    if (created < 0) {
        ui.ErrorBox(errno == EINVAL || errno == EISDIR || errno == ELOOP ? "Unable to write order form."
                                                                         : "Unable to create order form.");
        return false;
    }
    ::fchmod(created, 0600);
    ::close(created);
    const int fd = platform::OpenRegularFile(path, O_WRONLY | O_NOFOLLOW).Release();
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
            file.WriteTagLine("<CCNO>", ProtectCardNumber(order.cardNumber, keys));
            file.WriteTagLine("<CEXP>", order.cardExpiration);
        }
    }

    if (!file.Close()) {
        // Half a form would be sent on as if it were whole.
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        ui.ErrorBox("Unable to write order form.");
        return false;
    }
    // The customer is told where the file is: it goes into the home folder, under a name
    // made from the product's.
    ui.StatusBox("The order form has been saved as " + path.string() + ".\n" +
                     (fax ? "Please fax the form to us."
                          : "Please paste the form's text into an email and send it to us."),
                 file.Text());
    return true;
}

}  // namespace unlocker
