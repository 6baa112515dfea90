// The desk's side of the print module: loading it and making the feature.
#include "email/gui/print_feature.h"

#include <string>

namespace orvandel {

platform::Result<PrintFeature*> LoadPrintFeature(QWidget* window) {
    auto header = LoadDeskModule(kPrintModuleFile, kPrintModuleEntry, kPrintModuleInterface);
    if (!header) return header.GetError();
    // The header is the entry's first member.
    const auto* entry = reinterpret_cast<const PrintModuleEntry*>(*header);
    if (!entry->make) return platform::Error{"Unable to load " + std::string(kPrintModuleFile) + ": it makes no feature", {}, {}};
    return entry->make(window);
}

}  // namespace orvandel
