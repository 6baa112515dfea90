#pragma once

#include "catalogue/prod_file.h"

#include <memory>
#include <string>

namespace orvandel {

struct Desk;

// The catalogue as the desk holds it for the whole run: the product path made from the
// settings and the one product data file object on it.
struct Catalogue {
    explicit Catalogue(Desk& owner) : desk_(owner) {}

    // ProductPath := Data followed by "product.dat"; the product data file object is
    // replaced by a new one on that path, which loads the catalogue from it.
    void OpenProductFile();
    // OpenProductFile, unless the product data file object is there already.
    void OpenIfClosed() {
        if (!prod_file_) OpenProductFile();
    }
    // The desk the catalogue belongs to: its settings and its boxes.
    Desk& State() const { return desk_; }
    // The product data file object; none before the first OpenProductFile.
    TProdFile* ProdFile() { return prod_file_.get(); }
    const TProdFile* ProdFile() const { return prod_file_.get(); }

    // The name of the product with `code` (UTF-8 both), or empty when there is none.
    std::string NameOf(const std::string& code) const;

    std::string ProductPath;

private:
    Desk& desk_;
    std::unique_ptr<TProdFile> prod_file_;
};

}  // namespace orvandel
