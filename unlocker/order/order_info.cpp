/*
 * Fills an order's publisher and product part from the product record, and holds small helpers for
 * cutting texts and naming card brands.
 */
#include "order/order_info.h"

#include "shell/product_info.h"

namespace unlocker {

// Overwrites just these fields; the chosen method and the customer's and card's entries stay as
// they are.
void CompleteOrderInfo(OrderInfo& order, const TProductInfo& product) {
    order.orderByPhone = product.orderByPhone;
    order.orderByFax = product.orderByFax;
    order.orderByEmail = product.orderByEmail;
    order.voicePhone = product.voicePhone;
    order.faxPhone = product.faxPhone;
    order.emailAddress = product.emailAddress;
    order.publisherName = product.publisherName;
    order.productName = product.productName;
    order.priceText = product.priceText;
    order.productCode = product.productCode;
}

std::string Cut(std::string_view text, std::size_t capacity) {
    // A text shorter than the capacity comes back whole, as substr stops at its end.
    return std::string(text.substr(0, capacity));
}

std::string_view CardBrandListName(CardBrand brand) {
    switch (brand) {
    case CardBrand::Visa: return "Visa";
    case CardBrand::MasterCard: return "MasterCard";
    case CardBrand::AmEx: return "AmEx";
    case CardBrand::Discover: return "Discover";
    case CardBrand::None: break;
    }
    return {};
}

}  // namespace unlocker
