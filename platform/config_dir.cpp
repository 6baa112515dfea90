#include "platform/config_dir.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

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
    if (!config.empty() && config.front() == '/') return WithSlash(config);
    return HomeDirectory() + ".config/";
}

std::string DataDirectory() {
    std::string data = EnvOrEmpty("XDG_DATA_HOME");
    if (!data.empty() && data.front() == '/') return WithSlash(data);
    return HomeDirectory() + ".local/share/";
}

std::filesystem::path RuntimeDirectory() {
    std::string runtime = EnvOrEmpty("XDG_RUNTIME_DIR");
    if (!runtime.empty()) return runtime;
    std::error_code ec;
    auto tmp = std::filesystem::temp_directory_path(ec);
    return ec ? std::filesystem::path("/tmp") : tmp;
}

}  // namespace platform
