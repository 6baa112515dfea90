#pragma once

#include "order/card_cipher.h"

#include "order/order_info.h"

#include <filesystem>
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

// Saves the order as its form at `path`, replacing a file of that name: the letter, and for
// an e-mail order the tagged section with the card number sealed for the desk's public key
// or enciphered under the key text (`ProtectCardNumber`). Shows the status message, which
// names the file and offers its text, and returns true; on failure shows its error box and
// returns false. A form that cannot be written whole is removed again.
bool WriteOrderForm(const std::filesystem::path& path, OrderInfo order, const CardKeys& keys,
                    OrderUi& ui);
// The same with the key text alone.
bool WriteOrderForm(const std::filesystem::path& path, OrderInfo order, std::string_view cardKey,
                    OrderUi& ui);

}  // namespace unlocker
