#pragma once

#include <string>

namespace payload {
class TInfile;
}

namespace unlocker {

using payload::TInfile;

// The publisher and the product as every dialog of the unlocker shows them; filled once from
// the payload's header, read-only afterwards. Texts are Windows-1252 bytes.
struct TProductInfo {
    std::string publisherName;  // up to 27 characters
    std::string voicePhone;     // up to 18
    std::string faxPhone;       // up to 18
    std::string emailAddress;   // up to 63
    std::string productCode;    // up to 10
    std::string productName;    // up to 27
    std::string priceText;      // up to 7, without spaces
    bool cardVisa = false;
    bool cardMasterCard = false;
    bool cardAmex = false;
    bool cardDiscover = false;
    bool orderByPhone = false;
    bool orderByFax = false;
    bool orderByEmail = false;

    // Free when no character of the price is greater than the digit zero, compared as
    // signed 8-bit values: ".", ",", "$", "0" and bytes above 127 never make a price paid.
    bool isFree() const;
};

// From an opened reader; every space is removed from the price.
TProductInfo FillProductInfo(const TInfile& reader);

bool IsFreePrice(const std::string& priceText);

// The unlock offer: "Unlock %s for free!" or "Unlock %s for just $%s". Windows-1252.
std::string UnlockCaption(const TProductInfo& product);

// Where the order form is saved: the user's home directory, then the letters and digits
// among the first eight characters of the product's name (stopping at a full stop), then
// ".TXT".
std::string MakeOrderFileName(const TProductInfo& product);

}  // namespace unlocker
