// Feeds arbitrary bytes, as an unlocker file, through the reader, the logo's picture and
// the real install walk into a fresh folder inside a fresh parent, one that holds a few
// files of the customer's already. After each input nothing may stand in the parent but
// the installation folder, nothing inside it may be a symbolic link or a second name of a
// file elsewhere, and an installation that failed leaves the folder exactly as it was.
#include "shell/gui/logo_image.h"
#include "payload/infile.h"
#include "shell/install.h"
#include "shell/install_ui.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

struct QuietInstallUi : unlocker::InstallUi {
    void Message(const std::string&, const std::string&, unlocker::BoxIcon, bool) override {}
    bool AskYesNo(const std::string&, const std::string&) override { return true; }
    std::optional<fs::path> ChooseFolder(const std::string&) override { return std::nullopt; }
    void OpenProgress() override {}
    void ShowProgress(std::uint64_t, std::uint64_t) override {}
    void CloseProgress() override {}
};

// Room for anything, and no program is ever started.
struct FuzzSystem : unlocker::InstallSystem {
    std::optional<std::uintmax_t> FreeSpace(const fs::path&) override {
        return std::uintmax_t(1) << 50;
    }
    platform::Status StartProgram(const fs::path&, const fs::path&) override { return {}; }
};

[[noreturn]] void Escape(const std::string& what) {
    std::fprintf(stderr, "install walk escaped its folder: %s\n", what.c_str());
    std::abort();
}

const fs::path& Root() {
    static const fs::path root = [] {
        std::string pattern = (fs::temp_directory_path() / "install-walk-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        return fs::path(pattern);
    }();
    return root;
}

int UnlockerFile() {
    static const int fd = ::memfd_create("install-walk-fuzz", 0);
    if (fd < 0) std::abort();
    return fd;
}

// The only entry of `folder` must be `only`.
void ExpectOnly(const fs::path& folder, const std::string& only) {
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename() != only) Escape(entry.path().string());
    }
}

void ExpectContained(const fs::path& install) {
    for (auto it = fs::recursive_directory_iterator(install); it != fs::recursive_directory_iterator();
         ++it) {
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0) Escape("cannot stat " + it->path().string());
        if (S_ISLNK(st.st_mode)) Escape("symbolic link " + it->path().string());
        if (S_ISREG(st.st_mode) && st.st_nlink != 1) Escape("hard link " + it->path().string());
        if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) Escape("odd entry " + it->path().string());
    }
}

// Every entry below the folder: a file's bytes, "<folder>" for a folder.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        const std::string name = e.path().lexically_relative(folder).string();
        if (e.is_directory()) {
            out[name] = "<folder>";
        } else {
            std::ifstream in(e.path(), std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            out[name] = bytes.str();
        }
    }
    return out;
}

// The customer's files, of names the seeds' items take.
void PutCustomersFiles(const fs::path& install) {
    fs::create_directories(install / "SAFE");
    std::ofstream(install / "README") << "the customer's readme";
    std::ofstream(install / "SAFE" / "GOOD") << "the customer's own";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int fd = UnlockerFile();
    if (::ftruncate(fd, 0) != 0) std::abort();
    if (size && ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) std::abort();
    const std::string file = "/proc/self/fd/" + std::to_string(fd);

    const fs::path parent = Root() / "parent";
    const fs::path install = parent / "install";
    fs::create_directories(install);
    PutCustomersFiles(install);
    const auto before = Snapshot(install);

    payload::TInfile reader(file, 8192);
    bool opened = bool(reader.Open());
    if (opened) {
        (void)reader.ReadText();
        const auto logo = reader.LoadLogo();
        if (logo && *logo) (void)unlocker::MakeLogoImage(**logo);
        opened = bool(logo);
    }
    if (opened) {
        reader.Close();
        QuietInstallUi ui;
        FuzzSystem system;
        const auto result = unlocker::InstallProduct(reader, ui, system, install);
        if (!result.success && Snapshot(install) != before)
            Escape("a failed installation changed the folder");
    }

    ExpectOnly(Root(), "parent");
    ExpectOnly(parent, "install");
    ExpectContained(install);
    fs::remove_all(parent);
    return 0;
}
