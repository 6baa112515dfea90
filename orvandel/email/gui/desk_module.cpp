/*
 * Loads a module, calls its entry function and passes its header on only when the interface number
 * and the kit version both match this desk's. A failed load and a mismatch both come back as
 * errors, so the caller gets no header to use.
 */
#include "email/gui/desk_module.h"

#include "platform/module.h"
#include "platform/version.h"

#include <string>

namespace orvandel {

platform::Result<const ModuleHeader*> LoadDeskModule(const char* file, const char* symbol, int interface) {
    auto loaded = platform::LoadModuleEntry(file, symbol);
    if (!loaded) return loaded.GetError();
    using EntryFunction = const ModuleHeader* (*)();
    const auto entryFunction = reinterpret_cast<EntryFunction>(const_cast<void*>(loaded->entry));
    const ModuleHeader* header = entryFunction();
    // The null tests come first because the later ones read through these pointers. The message
    // below repeats them, so a null header is reported as "unknown", interface 0.
    if (!header || header->interface != interface || !header->kitVersion ||
        header->kitVersion != platform::KitVersion()) {
        const std::string theirs = header && header->kitVersion ? header->kitVersion : "unknown";
        return platform::Error{"Unable to load " + loaded->file.string() +
                                   ": it belongs to another version of the desk (" + theirs + ", interface " +
                                   std::to_string(header ? header->interface : 0) + "; this desk is " +
                                   std::string(platform::KitVersion()) + ", interface " +
                                   std::to_string(interface) + ")",
                               {}, {}};
    }
    return header;
}

}  // namespace orvandel
