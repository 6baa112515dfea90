// The desk's side of the mail module: finding it, checking it is of this build, making the
// feature.
#include "email/gui/mail_feature.h"

#include "platform/module.h"
#include "platform/version.h"

#include <string>

namespace orvandel {

platform::Result<MailFeature*> LoadMailFeature(Desk& desk, QWidget* window) {
    auto loaded = platform::LoadModuleEntry(kMailModuleFile, kMailModuleEntry);
    if (!loaded) return loaded.GetError();
    using EntryFunction = const MailModuleEntry* (*)();
    const auto entryFunction = reinterpret_cast<EntryFunction>(const_cast<void*>(loaded->entry));
    const MailModuleEntry* entry = entryFunction();
    const std::string file = loaded->file.string();
    if (!entry || entry->interface != kMailModuleInterface || !entry->kitVersion ||
        entry->kitVersion != platform::KitVersion() || !entry->make) {
        const std::string theirs = entry && entry->kitVersion ? entry->kitVersion : "unknown";
        return platform::Error{"Unable to load " + file + ": it belongs to another version of the desk (" +
                                   theirs + ", interface " + std::to_string(entry ? entry->interface : 0) +
                                   "; this desk is " + std::string(platform::KitVersion()) + ", interface " +
                                   std::to_string(kMailModuleInterface) + ")",
                               {}, {}};
    }
    return entry->make(desk, window);
}

}  // namespace orvandel
