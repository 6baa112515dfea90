#pragma once

#include "order/card_cipher.h"

#include "order/order_info.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace unlocker {

class OrderUi;

// Whether the order is free: exactly when TProductInfo::isFree says so, the test by which
// the entry dialog asks for no card ("0", "0.00" and an empty price are free).
bool IsFreeOrder(std::string_view priceText);

// A tag value's form in the file: every byte as two upper-case hexadecimal digits, the
// high half first.
std::string HexText(std::string_view value);

// The order form file while WriteOrderForm has it open: lines go out with CR LF, and a
// failed write is remembered until Close reports it.
class OrderFormWriter {
public:
    explicit OrderFormWriter(int fd) : fd_(fd) {}
    ~OrderFormWriter();
    OrderFormWriter(const OrderFormWriter&) = delete;
    OrderFormWriter& operator=(const OrderFormWriter&) = delete;

    void WriteLine(std::string_view text);
    // The six-character tag directly followed by the value in hexadecimal; a tag alone when
    // the value is empty.
    void WriteTagLine(std::string_view tag, std::string_view value = {});
    // Writes what is left and closes the file; false when any write or the close failed.
    bool Close();
    // Everything written so far, as it goes into the file.
    const std::string& Text() const { return text_; }

private:
    void Flush();

    int fd_;
    std::string buffer_;
    std::string text_;
    bool failed_ = false;
};

// The name of the form numbered `number`: "DIR/NAME-2.EXT" for 2 and up, `path` itself for 1.
std::filesystem::path NumberedFormName(const std::filesystem::path& path, int number);
// How many forms of one product's name a folder takes.
inline constexpr int kMaxFormNumber = 999;

// Creates the form's file, empty and readable by the customer alone, at `path` or, when
// something stands there already (an earlier order's form), at the first free numbered name.
// The name made, or nothing when none can be made.
std::optional<std::filesystem::path> CreateFormFile(const std::filesystem::path& path);

// A "mailto:" URL for a new message to `address` with this subject and body (UTF-8), every
// character a URL does not keep as it is percent-encoded (a line end as %0D%0A).
std::string MailtoUrl(std::string_view address, std::string_view subject, std::string_view body);

// Saves the order as its form at `path`, or beside it under a numbered name when an earlier
// form stands there: the letter, and for
// an e-mail order the tagged section with the card number sealed for the desk's public key
// or enciphered under the key text (`ProtectCardNumber`). Shows the status message, which
// names the file written and, for an e-mail order, the publisher's address, offers the
// form's text and (e-mail) a new message in the mail program, and returns true; on failure shows its error box and
// returns false. A form that cannot be written whole is removed again.
bool WriteOrderForm(const std::filesystem::path& path, OrderInfo order, const CardKeys& keys,
                    OrderUi& ui);
// The same with the key text alone.
bool WriteOrderForm(const std::filesystem::path& path, OrderInfo order, std::string_view cardKey,
                    OrderUi& ui);

}  // namespace unlocker
