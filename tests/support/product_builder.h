#pragma once

// A catalogue record for tests, its texts given and the rest as a new record has them.

#include "catalogue/product_record.h"

#include <string>

namespace support {

inline orvandel::ProductRecord Product(std::string code, std::string name = "Name",
                                       std::string price = "9.95", std::string desc = "") {
    orvandel::ProductRecord r;
    r.Code = std::move(code);
    r.Name = std::move(name);
    r.Price = std::move(price);
    r.Description = std::move(desc);
    return r;
}

}  // namespace support
