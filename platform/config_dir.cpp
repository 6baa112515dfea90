/*
 * Works out per-user folders from environment variables, with fallbacks when these are unset or
 * empty. The home folder is the base for the settings folder when XDG_CONFIG_HOME does not serve,
 * while the fallback lock folder is checked on disk before it is handed out.
 */
#include "platform/config_dir.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace platform {
namespace {

std::string WithSlash(std::string dir) {
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir;
}

std::string EnvOrEmpty(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

}  // namespace

std::string HomeDirectory() {
    std::string home = EnvOrEmpty("HOME");
    if (home.empty()) {
        if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) home = pw->pw_dir;
    }
    if (home.empty()) home = "/";
    return WithSlash(home);
}

std::string ConfigDirectory() {
    std::string config = EnvOrEmpty("XDG_CONFIG_HOME");
    // A relative value is ignored, as the XDG base directory rules ask: "conf" leads to .config/
    // in the home folder.
    if (!config.empty() && config.front() == '/') return WithSlash(config);
    return HomeDirectory() + ".config/";
}

std::filesystem::path RuntimeDirectory() {
    std::string runtime = EnvOrEmpty("XDG_RUNTIME_DIR");
    if (!runtime.empty()) return runtime;
    // A folder of the user's own: a lock file in the shared temporary folder could be
    // taken, or made unwritable, by any other user.
    std::error_code ec;
    std::filesystem::path tmp = std::filesystem::temp_directory_path(ec);
    if (ec) tmp = "/tmp";
    const std::filesystem::path own = tmp / ("orvandel-" + std::to_string(::getuid()));
    ::mkdir(own.c_str(), 0700);
    struct stat st {};
    // mkdir fails when the folder exists already, so the check here decides, not its result. lstat
    // does not follow a symbolic link, so a link fails S_ISDIR; mode 0750 fails as well, since
    // 0750 & 077 is 050.
    if (::lstat(own.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        (st.st_mode & 077) != 0)
        return {};
    return own;
}

}  // namespace platform
