#pragma once

#include <string>
#include <string_view>

namespace orvandel {

// One line of the e-mail log: the date, then the customer's fields and the product code
// as the order's tags offer them, separated by tabs, never longer than 255 characters.
class SaleLine {
public:
    static constexpr size_t kCapacity = 255;

    // Begins the line with the date and a tab.
    void Begin(std::string_view date);
    // Adds what the tag contributes; tags that are not logged add nothing.
    void Offer(std::string_view tagName, std::string_view value);
    const std::string& Text() const { return line_; }

private:
    void Append(std::string_view text);
    std::string line_;
};

// An address typed over several lines becomes one field: its lines (ended by CR LF, CR or
// LF) joined with ", ", empty ones left out, so "12" and "3. OG" do not run into "123. OG".
std::string JoinAddressLines(std::string_view value);

}  // namespace orvandel
