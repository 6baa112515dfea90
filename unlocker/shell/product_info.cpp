#include "shell/product_info.h"

#include "shell/infile.h"

#include "platform/config_dir.h"

#include <algorithm>

namespace unlocker {

bool IsFreePrice(const std::string& priceText) {
    return std::none_of(priceText.begin(), priceText.end(),
                        [](char c) { return static_cast<signed char>(c) > '0'; });
}

bool TProductInfo::isFree() const { return IsFreePrice(priceText); }

TProductInfo FillProductInfo(const TInfile& reader) {
    TProductInfo p;
    p.publisherName = reader.PublisherName();
    p.voicePhone = reader.VoicePhone();
    p.faxPhone = reader.FaxPhone();
    p.emailAddress = reader.EmailAddress();
    p.productCode = reader.ProductCode();
    p.productName = reader.ProductName();
    p.priceText = reader.PriceText();
    std::erase(p.priceText, ' ');
    p.cardVisa = reader.CardVisa();
    p.cardMasterCard = reader.CardMasterCard();
    p.cardAmex = reader.CardAmex();
    p.cardDiscover = reader.CardDiscover();
    p.orderByPhone = reader.OrderByPhone();
    p.orderByFax = reader.OrderByFax();
    p.orderByEmail = reader.OrderByEmail();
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
