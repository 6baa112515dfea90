#pragma once

// Which of the libraries the Qt unlocker loads travel in the portable runtime, and which are
// left to the customer's desktop: those every desktop has and that must match the machine
// they run on (the C library and the loader, OpenGL and EGL, the X11 and xcb protocol
// libraries, Wayland's client libraries, fontconfig, FreeType, D-Bus, GLib), and whatever
// those need in turn, since the desktop that has them has what they need.

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace portable {

// The library of this file name (a soname, "libX11.so.6") is one the desktop provides.
bool IsLeftToTheSystem(std::string_view soname);

struct BundleChoice {
    std::vector<std::string> bundled;   // in the order of `closure`
    std::vector<std::string> left;
};

// Splits `closure` (every library the programs load) by the rule above; `needs` gives each
// library's own dependencies, all of them (as ldd lists them).
BundleChoice ChooseBundle(const std::vector<std::string>& closure,
                          const std::map<std::string, std::vector<std::string>>& needs);

}  // namespace portable
