/*
 * Finds a module's file, loads it with dlopen and looks up its entry. LoadModuleEntry first asks
 * the table of linked modules, then tries the folders from ModuleFolders, and turns a failure into
 * one message. One mutex guards the test folder and the table; it is not recursive, so
 * LoadModuleEntry releases it before ModuleFolders takes it again.
 */
#include "platform/module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <string>
#include <system_error>

namespace platform {
namespace fs = std::filesystem;
namespace {

std::mutex& FolderLock() {
    static std::mutex lock;
    return lock;
}

fs::path& TestFolder() {
    static fs::path folder;
    return folder;
}

std::map<std::string, const void*, std::less<>>& LinkedModules() {
    static std::map<std::string, const void*, std::less<>> linked;
    return linked;
}

// The loader's reason without the file's name in front, which the message names already.
std::string Reason(const char* said, const fs::path& file) {
    std::string reason = said ? said : "unknown reason";
    const std::string prefix = file.string() + ": ";
    if (reason.starts_with(prefix)) reason.erase(0, prefix.size());
    return reason;
}

// The whole message goes into `what`, with file and reason left empty, so Describe adds nothing to
// it.
Error LoadError(const fs::path& file, const std::string& reason) {
    return Error{"Unable to load " + file.string() + ": " + reason, {}, {}};
}

}  // namespace

std::vector<fs::path> ModuleFolders() {
    {
        std::lock_guard<std::mutex> hold(FolderLock());
        if (!TestFolder().empty()) return {TestFolder()};
    }
    std::error_code ec;
    // The link gives the program's path whatever argv[0] or the current folder say.
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    const fs::path folder = program.parent_path();
    // The relative part is folded in as text: /usr/bin with ../lib/x would become /usr/lib/x.
    return {folder, (folder / KIT_PRIVATE_LIBDIR_FROM_BINDIR).lexically_normal()};
}

void SetModuleFolderForTests(fs::path folder) {
    std::lock_guard<std::mutex> hold(FolderLock());
    TestFolder() = std::move(folder);
}

void SetLinkedModuleForTests(std::string_view fileName, const void* entry) {
    std::lock_guard<std::mutex> hold(FolderLock());
    if (entry) LinkedModules()[std::string(fileName)] = entry;
    else if (auto found = LinkedModules().find(fileName); found != LinkedModules().end()) LinkedModules().erase(found);
}

Result<LoadedModule> LoadModuleEntry(std::string_view fileName, const char* entry) {
    {
        std::lock_guard<std::mutex> hold(FolderLock());
        if (auto found = LinkedModules().find(fileName); found != LinkedModules().end())
            return LoadedModule{fs::path(fileName), found->second};
    }
    const std::vector<fs::path> folders = ModuleFolders();
    if (folders.empty()) return LoadError(fs::path(fileName), "the program's own folder is not known");
    fs::path file;
    // When no folder has the file, `file` keeps the last candidate, and the message about dlopen's
    // failure names it. The joined path holds a slash, so dlopen does not search the library
    // folders for it.
    for (const fs::path& folder : folders) {
        file = folder / fileName;
        std::error_code ec;
        if (fs::exists(file, ec)) break;
    }
    // A module is never unloaded: the windows it made and the code they run stay in use.
    void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return LoadError(file, Reason(::dlerror(), file));
    ::dlerror();
    // With older errors cleared, the dlerror text read below belongs to this lookup.
    void* address = ::dlsym(handle, entry);
    if (!address) {
        // Copied before dlclose, which can replace the loader's error text.
        const std::string reason = Reason(::dlerror(), file);
        ::dlclose(handle);
        return LoadError(file, reason);
    }
    return LoadedModule{file, address};
}

}  // namespace platform
