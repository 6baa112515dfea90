#include "catalogue/catalogue.h"

#include "shell/desk.h"

namespace orvandel {

void Catalogue::OpenProductFile() {
    ProductPath = MakeProductPath(desk.settings);
    prodFile.reset();
    prodFile = std::make_unique<TProdFile>(ProductPath, desk.settings, desk.ui);
}

}  // namespace orvandel
