// Build step: puts the portable blank unlocker together from the launcher, the Qt unlocker
// and the plugins it loads, with every library they need that a desktop may lack, taken
// from this machine as the loader finds them (ldd).
//
//   make_portable_blank OUTPUT LAUNCHER UNLOCKER LIST LEVEL WORKERS [FOLDER=PLUGIN ...]
//
// LIST receives what went in and what was left to the desktop, one library a line.
#include "portable/runtime_layout.h"
#include "portable/runtime_writer.h"
#include "portable/system_libraries.h"

#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Library {
    std::string soname;
    fs::path path;
};

[[noreturn]] void Fail(const std::string& message) {
    std::cerr << "make_portable_blank: " << message << '\n';
    std::exit(1);
}

// What the loader loads for `file`, every library of it (ldd's list, the loader and the
// vDSO left out as they have no file of their own).
std::vector<Library> Ldd(const fs::path& file) {
    int pipeFd[2];
    if (::pipe(pipeFd) != 0) Fail("pipe");
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFd[1], 1);
        ::close(pipeFd[0]);
        ::close(pipeFd[1]);
        ::execlp("ldd", "ldd", file.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipeFd[1]);
    std::string out;
    platform::ReadAll(pipeFd[0], out);
    ::close(pipeFd[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Fail(file.string() + ": ldd failed");
    std::vector<Library> libraries;
    std::size_t start = 0;
    while (start < out.size()) {
        const std::size_t end = std::min(out.find('\n', start), out.size());
        std::string line = out.substr(start, end - start);
        start = end + 1;
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos) continue;
        line.erase(0, first);
        const std::size_t arrow = line.find(" => ");
        if (arrow == std::string::npos) continue;   // the loader, the vDSO
        const std::string soname = line.substr(0, arrow);
        const std::string rest = line.substr(arrow + 4);
        if (rest.rfind("not found", 0) == 0) Fail(file.string() + ": " + soname + " not found");
        const std::size_t paren = rest.find(" (");
        libraries.push_back({soname, rest.substr(0, paren)});
    }
    return libraries;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 7) Fail("usage: OUTPUT LAUNCHER UNLOCKER LIST LEVEL WORKERS [FOLDER=PLUGIN ...]");
    const fs::path output = argv[1], launcher = argv[2], unlocker = argv[3], listFile = argv[4];
    portable::CompressionSettings settings{std::atoi(argv[5]), std::atoi(argv[6])};

    std::vector<portable::RuntimeSource> files;
    files.push_back({"bin/unlocker", 0755, unlocker, {}});
    // Qt finds its plugins beside the program, not where this machine keeps them.
    files.push_back({"bin/qt.conf", 0644, {}, "[Paths]\nPrefix = ..\nPlugins = plugins\n"});
    std::vector<fs::path> roots{unlocker};
    for (int i = 7; i < argc; ++i) {
        const std::string arg = argv[i];
        const std::size_t eq = arg.find('=');
        if (eq == std::string::npos) Fail(arg + ": not FOLDER=PLUGIN");
        const fs::path plugin = arg.substr(eq + 1);
        files.push_back({"plugins/" + arg.substr(0, eq) + "/" + plugin.filename().string(), 0644, plugin, {}});
        roots.push_back(plugin);
    }

    std::vector<std::string> closure;
    std::map<std::string, fs::path> where;
    for (const fs::path& root : roots)
        for (const Library& lib : Ldd(root))
            if (where.emplace(lib.soname, lib.path).second) closure.push_back(lib.soname);
    std::map<std::string, std::vector<std::string>> needs;
    for (const std::string& soname : closure)
        for (const Library& lib : Ldd(where[soname])) needs[soname].push_back(lib.soname);
    const portable::BundleChoice choice = portable::ChooseBundle(closure, needs);

    std::ofstream list(listFile);
    for (const std::string& soname : choice.bundled) {
        files.push_back({"lib/" + soname, 0644, fs::canonical(where[soname]), {}});
        list << "bundled " << soname << ' ' << where[soname].string() << '\n';
    }
    for (const std::string& soname : choice.left) list << "left " << soname << ' ' << where[soname].string() << '\n';
    if (!list) Fail(listFile.string() + ": cannot be written");

    auto block = portable::PackRuntime(files, settings);
    if (!block) Fail(block.GetError().Describe());

    std::string bytes;
    {
        const platform::UniqueFd in = platform::OpenFd(launcher, O_RDONLY);
        if (!in || !platform::ReadAll(in.Get(), bytes)) Fail(launcher.string() + ": cannot be read");
        const std::optional<std::uint64_t> end = portable::ElfImageEnd(in.Get());
        // The launcher finds the runtime right behind its own image.
        if (!end || *end != bytes.size()) Fail(launcher.string() + ": not a bare ELF program");
    }
    bytes += *block;
    const fs::path temporary = output.string() + ".part";
    {
        const platform::UniqueFd out = platform::OpenFd(temporary, O_WRONLY | O_CREAT | O_TRUNC, 0755);
        if (!out || !platform::WriteAll(out.Get(), bytes) || ::fchmod(out.Get(), 0755) != 0)
            Fail(temporary.string() + ": cannot be written");
    }
    if (::rename(temporary.c_str(), output.c_str()) != 0) Fail(output.string() + ": cannot be replaced");
    std::cout << "make_portable_blank: " << output.string() << ": " << bytes.size() << " bytes, "
              << choice.bundled.size() << " libraries bundled, " << choice.left.size()
              << " left to the desktop\n";
    return 0;
}
