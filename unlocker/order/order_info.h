#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace unlocker {

struct TProductInfo;

enum class OrderMethod : std::uint16_t { Fax = 1, Email = 2 };

// The accepted card brands, as the entry dialog's list shows them. `None` is recorded when
// the list holds no entry (a paid product whose publisher accepts no card) and for a free
// product, which shows no list.
enum class CardBrand : std::uint16_t { Visa = 0, MasterCard = 1, AmEx = 2, Discover = 3, None = 0xFFFF };

// Characters kept of each customer field; a longer text is cut without a message.
inline constexpr std::size_t kCustomerNameCapacity = 63;
inline constexpr std::size_t kCompanyCapacity = 63;
inline constexpr std::size_t kAddressCapacity = 127;
inline constexpr std::size_t kCityStateZipCapacity = 63;
inline constexpr std::size_t kCustomerEmailCapacity = 63;
inline constexpr std::size_t kDayPhoneCapacity = 31;
inline constexpr std::size_t kCustomerFaxCapacity = 31;
inline constexpr std::size_t kCardNumberCapacity = 31;
inline constexpr std::size_t kCardExpirationCapacity = 7;

// One order: the customer's part from the entry dialog, the publisher's and product's part
// copied from TProductInfo by the main dialog. Texts are Windows-1252 bytes; the address's
// lines are separated by CR LF.
struct OrderInfo {
    bool orderByPhone = false;
    bool orderByFax = false;
    bool orderByEmail = false;
    OrderMethod method = OrderMethod::Email;
    std::string customerName;
    std::string company;
    std::string address;
    std::string cityStateZip;
    std::string customerEmail;
    std::string dayPhone;
    std::string customerFax;
    std::string cardNumber;
    std::string cardExpiration;
    CardBrand cardBrand = CardBrand::None;
    std::string voicePhone;
    std::string faxPhone;
    std::string emailAddress;
    std::string publisherName;
    std::string productName;
    std::string priceText;
    std::string productCode;
};

// Copies the order-method flags and the publisher's and product's texts into the order.
void CompleteOrderInfo(OrderInfo& order, const TProductInfo& product);

// The text cut to its capacity.
std::string Cut(std::string_view text, std::size_t capacity);

// The brand as the list shows it ("Visa", "MasterCard", "AmEx", "Discover").
std::string_view CardBrandListName(CardBrand brand);

}  // namespace unlocker
