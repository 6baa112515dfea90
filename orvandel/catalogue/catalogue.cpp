/*
 * Opens the product data file on a path made from the settings and finds a product's name by
 * scanning its records one after another.
 */
#include "catalogue/catalogue.h"

#include "platform/cp1252.h"
#include "shell/desk.h"

namespace orvandel {

void Catalogue::OpenProductFile() {
    ProductPath = MakeProductPath(desk_.settings);
    // The old object is destroyed before its successor is built, so two never hold the path
    // together.
    prod_file_.reset();
    prod_file_ = std::make_unique<TProdFile>(ProductPath, desk_.settings, desk_.ui);
}

}  // namespace orvandel

namespace orvandel {

std::string Catalogue::NameOf(const std::string& code) const {
    if (!prod_file_) return {};
    const std::string wanted = platform::Utf8ToCp1252(code);
    for (std::size_t i = 0; i < prod_file_->Count(); ++i)
        if (prod_file_->Items(i).Code == wanted) return platform::Cp1252ToUtf8(prod_file_->Items(i).Name);
    return {};
}

}  // namespace orvandel
