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
        Append(JoinAddressLines(value));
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

std::string JoinAddressLines(std::string_view value) {
    std::string out;
    std::size_t start = 0;
    while (start <= value.size()) {
        std::size_t end = value.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = value.size();
        if (end > start) {
            if (!out.empty()) out += ", ";
            out.append(value.substr(start, end - start));
        }
        // CR LF is one line end.
        if (end < value.size() && value[end] == '\r' && end + 1 < value.size() && value[end + 1] == '\n') ++end;
        start = end + 1;
    }
    return out;
}

}  // namespace orvandel
