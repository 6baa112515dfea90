#pragma once

#include <string_view>

namespace platform {

// The kit's version, as the build names it; every program and the About box show this one.
std::string_view KitVersion();

}  // namespace platform
