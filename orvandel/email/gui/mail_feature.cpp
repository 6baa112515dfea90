// The desk's side of the mail module: loading it and making the feature.
#include "email/gui/mail_feature.h"

#include <string>

namespace orvandel {

platform::Result<MailFeature*> LoadMailFeature(Desk& desk, QWidget* window) {
    auto header = LoadDeskModule(kMailModuleFile, kMailModuleEntry, kMailModuleInterface);
    if (!header) return header.GetError();
    // The header is the entry's first member.
    const auto* entry = reinterpret_cast<const MailModuleEntry*>(*header);
    if (!entry->make) return platform::Error{"Unable to load " + std::string(kMailModuleFile) + ": it makes no feature", {}, {}};
    return entry->make(desk, window);
}

}  // namespace orvandel
