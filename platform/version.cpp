#include "platform/version.h"

// The build defines it from the project's version, for this file alone.
#ifndef KIT_VERSION
#error "KIT_VERSION must be defined by the build"
#endif

namespace platform {

std::string_view KitVersion() {
    return KIT_VERSION;
}

}  // namespace platform
