#include "catalogue/catalogue.h"

#include "platform/cp1252.h"
#include "shell/desk.h"

namespace orvandel {

void Catalogue::OpenProductFile() {
    ProductPath = MakeProductPath(desk.settings);
    prodFile.reset();
    prodFile = std::make_unique<TProdFile>(ProductPath, desk.settings, desk.ui);
}

}  // namespace orvandel

namespace orvandel {

std::string Catalogue::NameOf(const std::string& code) const {
    if (!prodFile) return {};
    const std::string wanted = platform::Utf8ToCp1252(code);
    for (std::size_t i = 0; i < prodFile->Count(); ++i)
        if (prodFile->Items(i).Code == wanted) return platform::Cp1252ToUtf8(prodFile->Items(i).Name);
    return {};
}

}  // namespace orvandel
