// The portable unlocker's launcher: linked statically, it runs on any 64-bit Linux desktop.
// It unpacks the runtime it carries (the Qt unlocker with its libraries and plugins) into
// the user's cache once, then starts the unlocker from there, naming this file, which the
// unlocker reads its payload from and takes its lock by.
#include "portable/runtime_cache.h"
#include "portable/runtime_layout.h"

#include "platform/file_io.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern char** environ;

namespace {

// The variable the Qt unlocker takes the customer's file from.
constexpr const char* kFileVariable = "UNLOCKER_PORTABLE_FILE";

bool OnPath(const char* program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (std::size_t start = 0; start <= dirs.size();) {
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string candidate = dirs.substr(start, end - start) + "/" + program;
        if (end > start && ::access(candidate.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// Shows the message on standard error and, on a desktop, in a window of zenity or xmessage
// when either is there: a customer who double-clicked the unlocker sees no terminal.
void Tell(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) return;
    std::string text = message;
    const char* zenity[] = {"zenity", "--error", "--no-markup", "--title=Unlocker", nullptr, nullptr};
    const std::string zenityText = "--text=" + text;
    zenity[4] = zenityText.c_str();
    const char* xmessage[] = {"xmessage", "-center", "-title", "Unlocker", text.c_str(), nullptr};
    const char* const* argv = OnPath("zenity") ? zenity : OnPath("xmessage") ? xmessage : nullptr;
    if (!argv) return;
    pid_t pid = 0;
    if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) return;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

std::string Reason(const platform::Error& e) { return e.reason ? e.reason.message() : e.what; }

}  // namespace

int main(int argc, char** argv) {
    (void)argc;
    char self[PATH_MAX + 1];
    const ssize_t length = ::readlink("/proc/self/exe", self, PATH_MAX);
    if (length <= 0) {
        Tell("Error opening unlocker: /proc/self/exe: " + std::string(std::strerror(errno)));
        return 1;
    }
    self[length] = '\0';
    std::int64_t size = 0;
    const platform::UniqueFd file = platform::OpenRegularFile(self, O_RDONLY, 0, &size);
    if (!file) {
        Tell("Error opening unlocker: " + std::string(self));
        return 1;
    }
    const auto layout = portable::ReadRuntimeLayout(file.Get(), static_cast<std::uint64_t>(size));
    if (!layout) {
        Tell("Unlocker is corrupted. Its runtime is damaged. Please download it again.");
        return 1;
    }
    const auto root = portable::RuntimeCacheRoot(std::getenv("XDG_CACHE_HOME"), std::getenv("HOME"));
    if (!root) {
        Tell("The unlocker cannot unpack the libraries it runs with: " + root.GetError().what + ".");
        return 1;
    }
    const auto folder = portable::EnsureRuntime(file.Get(), *layout, *root);
    if (!folder) {
        const platform::Error& e = folder.GetError();
        if (e.reason == std::errc::illegal_byte_sequence) {
            Tell("Unlocker is corrupted. Its runtime is damaged. Please download it again.");
        } else {
            // A file inside the runtime's own hidden folder means nothing to the customer.
            const std::string failed = e.file.string(), where = root->string();
            const bool inside = failed.compare(0, where.size(), where) == 0;
            const bool full = e.reason == std::errc::no_space_on_device ||
                              e.reason.value() == EDQUOT;
            Tell("The unlocker cannot unpack the libraries it runs with into " + where + ": " +
                 (inside ? "" : failed + ": ") + Reason(e) + ".\n" +
                 (full ? "Free some space there, or name a folder with room in XDG_CACHE_HOME, and "
                         "start the unlocker again."
                       : "Name a folder you can write to in XDG_CACHE_HOME and start the unlocker "
                         "again."));
        }
        return 1;
    }
    const std::string program = (*folder / "bin" / "unlocker").string();
    ::setenv(kFileVariable, self, 1);
    ::execv(program.c_str(), argv);
    Tell("The unlocker cannot start " + program + ": " + std::strerror(errno) + ".");
    return 1;
}
