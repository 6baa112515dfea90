#include "shell/product_info.h"

#include "payload/infile.h"

#include "platform/config_dir.h"

#include <algorithm>

namespace unlocker {

bool IsFreePrice(const std::string& priceText) {
    return std::none_of(priceText.begin(), priceText.end(),
                        [](char c) { return static_cast<signed char>(c) > '0'; });
}

bool TProductInfo::isFree() const { return IsFreePrice(priceText); }

TProductInfo FillProductInfo(const TInfile& reader) {
    const payload::TPayloadHeader& h = reader.Header();
    const auto card = [&h](std::uint16_t bit) { return (h.cardFlags & bit) != 0; };
    const auto orderBy = [&h](std::uint16_t bit) { return (h.orderMethods & bit) != 0; };
    TProductInfo p {
        .publisherName = h.publisherName.Text(),
        .voicePhone = h.voicePhone.Text(),
        .faxPhone = h.faxPhone.Text(),
        .emailAddress = h.emailAddress.Text(),
        .productCode = h.productCode.Text(),
        .productName = h.productName.Text(),
        .priceText = h.priceText.Text(),
        .cardVisa = card(payload::kCardVisa),
        .cardMasterCard = card(payload::kCardMasterCard),
        .cardAmex = card(payload::kCardAmex),
        .cardDiscover = card(payload::kCardDiscover),
        .orderByPhone = orderBy(payload::kOrderByPhone),
        .orderByFax = orderBy(payload::kOrderByFax),
        .orderByEmail = orderBy(payload::kOrderByEmail),
    };
    std::erase(p.priceText, ' ');
    return p;
}

std::string UnlockCaption(const TProductInfo& product) {
    if (product.isFree()) return "Unlock " + product.productName + " for free!";
    return "Unlock " + product.productName + " for just $" + product.priceText;
}

std::string MakeOrderFileName(const TProductInfo& product) {
    std::string name;
    const std::string& source = product.productName;
    for (std::size_t i = 0; i < 8 && i < source.size(); ++i) {
        const char c = source[i];
        if (c == '.' || c == '\0') break;
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) name += c;
    }
    return platform::HomeDirectory() + name + ".TXT";
}

}  // namespace unlocker
