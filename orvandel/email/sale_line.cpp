#include "email/sale_line.h"

namespace orvandel {

void SaleLine::Append(std::string_view text) {
    const size_t room = kCapacity - line_.size();
    line_.append(text.substr(0, room));
}

void SaleLine::Begin(std::string_view date) {
    line_.clear();
    Append(date);
    Append("\t");
}

void SaleLine::Offer(std::string_view tagName, std::string_view value) {
    // The later fields join only while they fit, so a long name or address pushes out
    // the city rather than the product code; a field left out takes its tab with it.
    const auto fits = [&] {
        return static_cast<long>(line_.size()) < 254 - static_cast<long>(value.size());
    };
    if (tagName == "<NAMA>" || tagName == "<COMP>") {
        Append(value);
        Append("\t");
    } else if (tagName == "<ADD1>") {
        Append(RemoveLineBreaks(std::string(value)));
        Append("\t");
    } else if (tagName == "<CITA>" || tagName == "<EML1>" || tagName == "<PHN1>" ||
               tagName == "<FAX1>") {
        if (fits()) {
            Append(value);
            Append("\t");
        }
    } else if (tagName == "<QSKU>") {
        if (fits()) Append(value);
    }
}

std::string RemoveLineBreaks(std::string value) {
    for (;;) {
        const size_t cr = value.find('\r');
        if (cr != std::string::npos) value.erase(cr, 1);
        const size_t lf = value.find('\n');
        if (lf != std::string::npos) value.erase(lf, 1);
        if (cr == std::string::npos || lf == std::string::npos) return value;
    }
}

}  // namespace orvandel
