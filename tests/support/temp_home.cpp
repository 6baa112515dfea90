/*
 * Gives tests a throwaway home, a file size limit and a working folder, each put back by its
 * destructor, along with helpers that read, write and search files. The environment, the limit,
 * the signal handler and the current folder belong to the whole process, so guards of one kind
 * must end in the reverse order of their making.
 */
#include "support/temp_home.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace support {
namespace {

const char* const kVars[4] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"};

}  // namespace

TempHome::TempHome() {
    // mkdtemp writes the final name over the X's, so it needs a buffer it may change.
    std::string tmpl = (std::filesystem::temp_directory_path() / "kit-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    root_ = tmpl;
    std::filesystem::create_directories(Config());
    std::filesystem::create_directories(Runtime());
    ::chmod(Runtime().c_str(), 0700);
    // The data home is not made: the desk makes it, as it must on a fresh account.
    const std::string values[4] = {Home().string(), Config().string(), Data().string(),
                                   Runtime().string()};
    // The environment is changed last: if making a folder throws, no destructor runs, and the
    // variables are still untouched. `had` tells an unset variable from an empty one.
    for (int i = 0; i < 4; ++i) {
        const char* old = std::getenv(kVars[i]);
        saved_[i] = {kVars[i], old != nullptr, old ? old : ""};
        ::setenv(kVars[i], values[i].c_str(), 1);
    }
}

TempHome::~TempHome() {
    for (const auto& s : saved_) {
        if (s.had) ::setenv(s.name.c_str(), s.value.c_str(), 1);
        else ::unsetenv(s.name.c_str());
    }
    // Errors go into `ec` because a destructor must not throw.
    std::error_code ec;
    // Tests may leave read-only folders behind; make them removable first.
    for (auto it = std::filesystem::recursive_directory_iterator(root_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // Permissions are added before the iterator steps on, which is when it opens this folder.
        // Links are passed over, since the change would reach their target outside the home.
        if (it->is_directory(ec) && !it->is_symlink(ec))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
    }
    std::filesystem::remove_all(root_, ec);
}

FileSizeLimit::FileSizeLimit(unsigned long bytes) {
    // Ignored before the limit drops, so a write beyond it fails with an error instead of killing
    // the process.
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lim {};
    ::getrlimit(RLIMIT_FSIZE, &lim);
    oldSoft_ = lim.rlim_cur;
    // Only the soft limit moves; the hard one stays, so the destructor can raise it again without
    // privileges.
    lim.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &lim);
}

FileSizeLimit::~FileSizeLimit() {
    rlimit lim {};
    ::getrlimit(RLIMIT_FSIZE, &lim);
    lim.rlim_cur = oldSoft_;
    ::setrlimit(RLIMIT_FSIZE, &lim);
    // Restored after the limit is raised, so the old handler is not back while the low limit
    // holds.
    std::signal(SIGXFSZ, oldHandler_);
}

std::string ReadFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + path.string());
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Compares raw bytes, file by file, and stops at the first match. A missing folder gives false.
bool AnyFileHolds(const std::filesystem::path& folder, const std::string& text) {
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        std::ifstream in(it->path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (bytes.find(text) != std::string::npos) return true;
    }
    return false;
}

std::filesystem::path TestDataDir() {
    const char* dir = std::getenv("KIT_TEST_DATA");
    return dir ? std::filesystem::path(dir) : std::filesystem::path(KIT_TEST_DATA_DEFAULT);
}

WorkingFolder::WorkingFolder(const std::filesystem::path& folder)
    : saved_(std::filesystem::current_path()) {
    // A relative `folder` is resolved against the old working folder, which `saved_` already
    // holds.
    std::filesystem::create_directories(folder);
    std::filesystem::current_path(folder);
}

WorkingFolder::~WorkingFolder() {
    std::error_code ignored;
    std::filesystem::current_path(saved_, ignored);
}

}  // namespace support
