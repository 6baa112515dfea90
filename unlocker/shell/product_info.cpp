/*
 * Copies the publisher and product details out of an opened payload reader and derives from them
 * the texts the unlocker shows, as well as the path of the order form. The free-or-paid decision
 * is left to the payload library's own rule, and the caption follows it.
 */
#include "shell/product_info.h"

#include "payload/infile.h"
#include "payload/payload_layout.h"

#include "platform/config_dir.h"

#include <algorithm>

namespace unlocker {

bool IsFreePrice(const std::string& priceText) { return payload::IsFreePrice(priceText); }

bool TProductInfo::isFree() const { return IsFreePrice(priceText); }

TProductInfo FillProductInfo(const TInfile& reader) {
    TProductInfo p {
        .publisherName = reader.PublisherName(),
        .voicePhone = reader.VoicePhone(),
        .faxPhone = reader.FaxPhone(),
        .emailAddress = reader.EmailAddress(),
        .productCode = reader.ProductCode(),
        .productName = reader.ProductName(),
        .priceText = reader.PriceText(),
        .cardVisa = reader.CardVisa(),
        .cardMasterCard = reader.CardMasterCard(),
        .cardAmex = reader.CardAmex(),
        .cardDiscover = reader.CardDiscover(),
        .orderByPhone = reader.OrderByPhone(),
        .orderByFax = reader.OrderByFax(),
        .orderByEmail = reader.OrderByEmail(),
    };
    // "19 .95" becomes "19.95", so the caption shows the price without gaps.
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
    // Skipped characters still count towards the eight: "My App 2.0" is read as far as "My App 2"
    // and gives "MyApp2".
    for (std::size_t i = 0; i < 8 && i < source.size(); ++i) {
        const char c = source[i];
        if (c == '.' || c == '\0') break;
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) name += c;
    }
    // No separator is added here, so the directory text has to end with its own.
    return platform::HomeDirectory() + name + ".TXT";
}

}  // namespace unlocker
