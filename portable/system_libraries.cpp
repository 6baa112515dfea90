/*
 * Sorts the libraries a program needs into those taken from the machine and those that travel with
 * it. IsLeftToTheSystem judges one library by its name alone; ChooseBundle applies it to the whole
 * list and also leaves out what the system's libraries need themselves.
 */
#include "portable/system_libraries.h"

#include <set>

namespace portable {
namespace {

bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

}  // namespace

bool IsLeftToTheSystem(std::string_view soname) {
    // Cuts off the suffix and version: "libGL.so.1" becomes "libGL" and "libglib-2.0.so.0" becomes
    // "libglib-2.0". A name without ".so" stays whole. The lists are compared with the full base,
    // so "libc" does not catch "libcrypto".
    const std::string_view base = soname.substr(0, soname.find(".so"));
    // The C library's own parts and the loader.
    static constexpr std::string_view kCLibrary[] = {
        "libc", "libm", "libmvec", "libpthread", "libdl", "librt", "libresolv", "libutil",
        "libanl", "libnsl", "libBrokenLocale", "libthread_db", "linux-vdso", "linux-gate"};
    for (const std::string_view name : kCLibrary)
        if (base == name) return true;
    if (StartsWith(base, "ld-linux") || StartsWith(base, "/")) return true;
    // Graphics drivers' front ends: they must match the machine's drivers.
    static constexpr std::string_view kGraphics[] = {
        "libGL", "libEGL", "libGLX", "libOpenGL", "libGLdispatch", "libGLESv1_CM", "libGLESv2",
        "libgbm", "libdrm", "libvulkan"};
    for (const std::string_view name : kGraphics)
        if (base == name) return true;
    // X11 and the xcb protocol libraries; the xcb-util helpers, which many desktops lack,
    // travel with the runtime.
    static constexpr std::string_view kXcbUtil[] = {
        "libxcb-icccm", "libxcb-image", "libxcb-keysyms", "libxcb-render-util", "libxcb-util",
        "libxcb-cursor", "libxcb-ewmh", "libxcb-errors"};
    // The helpers must be looked up before the general answer, since their names carry the same
    // "libxcb-" prefix.
    if (base == "libxcb" || StartsWith(base, "libxcb-")) {
        for (const std::string_view name : kXcbUtil)
            if (base == name) return false;
        return true;
    }
    if (StartsWith(base, "libX") || base == "libSM" || base == "libICE") return true;
    static constexpr std::string_view kDesktop[] = {
        "libwayland-client", "libwayland-cursor", "libwayland-egl", "libwayland-server",
        "libfontconfig", "libfreetype", "libdbus-1",
        "libglib-2.0", "libgobject-2.0", "libgio-2.0", "libgmodule-2.0", "libgthread-2.0"};
    for (const std::string_view name : kDesktop)
        if (base == name) return true;
    return false;
}

BundleChoice ChooseBundle(const std::vector<std::string>& closure,
                          const std::map<std::string, std::vector<std::string>>& needs) {
    // Gathered in full before the split, because a library may come earlier in `closure` than the
    // one that needs it. If libfreetype.so.6 needs libpng16.so.16, both are left, though the
    // second is on no list above. Only the entry in `needs` is added, without following it
    // further; names outside `closure` have no effect, and both results keep its order.
    std::set<std::string> left;
    for (const std::string& lib : closure) {
        if (!IsLeftToTheSystem(lib)) continue;
        left.insert(lib);
        if (const auto it = needs.find(lib); it != needs.end()) left.insert(it->second.begin(), it->second.end());
    }
    BundleChoice choice;
    for (const std::string& lib : closure) (left.count(lib) ? choice.left : choice.bundled).push_back(lib);
    return choice;
}

}  // namespace portable
