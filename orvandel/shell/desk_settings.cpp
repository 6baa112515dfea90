#include "shell/desk_settings.h"

#include "platform/atomic_file.h"
#include "platform/config_dir.h"
#include "shell/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <system_error>
#include <limits.h>

namespace orvandel {
namespace {

constexpr const char* kSection = "Prefs";
constexpr const char* kImportSection = "Import";
// More mailboxes than this in the settings are taken for damage, not read.
constexpr std::uint16_t kMaxImportSources = 1000;
// Paths are held to the platform's limit rather than the old short capacities.
constexpr size_t kPathCapacity = PATH_MAX - 1;

std::string Cut(std::string text, size_t capacity) {
    if (text.size() > capacity) text.resize(capacity);
    return text;
}

}  // namespace

std::string DeskSettings::FilePath() {
    return platform::ConfigDirectory() + "orvandel.ini";
}

std::string DeskSettings::DefaultData() {
    const std::string older = platform::ConfigDirectory() + "orvandel/";
    std::error_code ec;
    for (const char* file : {"product.dat", "emaillog.txt", "emailimport.txt", "emaillog.notes",
                             "reply.txt", "Orders"})
        if (std::filesystem::exists(std::filesystem::symlink_status(older + file, ec))) return older;
    return platform::DataDirectory() + "orvandel/";
}

bool ReadWord(const std::string& text, std::uint16_t& value) {
    std::string_view s = text;
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        s.remove_prefix(2);
        base = 16;
    }
    if (s.empty()) return false;
    unsigned long long v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
    if (ec != std::errc() || end != s.data() + s.size() || v > 0xFFFF) return false;
    value = static_cast<std::uint16_t>(v);
    return true;
}

void DeskSettings::Load() {
    *this = DeskSettings{};
    Data = DefaultData();
    IniFile ini;
    if (!ini.Load(FilePath())) return;

    const auto text = [&](const char* key, size_t capacity) {
        return Cut(ini.Get(kSection, key).value_or(""), capacity);
    };
    const auto word = [&](const char* key, std::uint16_t fallback) {
        std::uint16_t v = fallback;
        if (auto s = ini.Get(kSection, key); !s || !ReadWord(*s, v)) v = fallback;
        return v;
    };
    email = text("email", kPathCapacity);
    Sort = word("Sort", 0);
    Data = Cut(ini.Get(kSection, "Data").value_or(DefaultData()), kPathCapacity);
    MainTop = word("MainTop", 110);
    MainLeft = word("MainLeft", 300);
    CardKey = ini.Get(kSection, "CardKey").value_or("");
    ImportOrders = Cut(ini.Get(kImportSection, "Orders").value_or(""), kPathCapacity);
    std::uint16_t sources = 0;
    if (auto n = ini.Get(kImportSection, "Mailboxes"); n && ReadWord(*n, sources)) {
        for (std::uint16_t i = 1; i <= std::min(sources, kMaxImportSources); ++i) {
            const std::string source = ini.Get(kImportSection, "Mailbox" + std::to_string(i)).value_or("");
            if (!source.empty()) ImportSources.push_back(Cut(source, kPathCapacity));
        }
    }
}

void DeskSettings::Save(DeskUi& ui) const {
    const std::string path = FilePath();
    // Settings kept elsewhere behind a link (a folder of dotfiles, say) stay there: the
    // file the link leads to is the one rewritten, and the link stays. A link that leads
    // nowhere, or round in a circle, cannot be written.
    std::filesystem::path file = path;
    std::error_code ec;
    if (std::filesystem::is_symlink(file, ec)) {
        file = std::filesystem::canonical(file, ec);
        if (ec) {
            ui.ErrorBox("Unable to write to " + path);
            return;
        }
    }
    // A FIFO, a folder or a device where the file belongs is not replaced, and never
    // waited on: the settings cannot be written there.
    struct stat st {};
    if (::stat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        ui.ErrorBox("Unable to write to " + path);
        return;
    }
    IniFile ini;
    if (!ini.Load(file)) {
        // A first save creates the file; when even that fails nothing is saved or said.
        int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
        if (fd < 0) return;
        ::close(fd);
        if (!ini.Load(file)) return;
    }
    ini.Set(kSection, "email", email);
    ini.Set(kSection, "Sort", std::to_string(Sort));
    ini.Set(kSection, "Data", Data);
    ini.Set(kSection, "MainTop", std::to_string(MainTop));
    ini.Set(kSection, "MainLeft", std::to_string(MainLeft));
    if (CardKeyChanged) ini.Set(kSection, "CardKey", CardKey);
    // The import's choice once there is one, or once one was kept (it may have been emptied).
    if (!ImportOrders.empty() || !ImportSources.empty() || ini.Get(kImportSection, "Mailboxes") ||
        ini.Get(kImportSection, "Orders")) {
        // A path with a line break in it cannot stand on one line of the file: not kept.
        const auto oneLine = [](const std::string& text) { return text.find_first_of("\r\n") == std::string::npos; };
        std::vector<std::string> kept;
        for (const std::string& source : ImportSources)
            if (oneLine(source) && kept.size() < kMaxImportSources) kept.push_back(source);
        ini.Set(kImportSection, "Orders", oneLine(ImportOrders) ? ImportOrders : std::string());
        ini.Set(kImportSection, "Mailboxes", std::to_string(kept.size()));
        for (std::size_t i = 0; i < kept.size(); ++i)
            ini.Set(kImportSection, "Mailbox" + std::to_string(i + 1), kept[i]);
    }
    const bool secret = !ini.Get(kSection, "CardKey").value_or("").empty();
    const platform::Status written = secret ? platform::WriteFileAtomically(file, ini.Text(), 0600)
                                            : platform::WriteFileAtomically(file, ini.Text());
    if (!written) ui.ErrorBox("Unable to write to " + path);
}

std::string DataFolder(const DeskSettings& settings) {
    std::string folder = settings.Data;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

std::string MakeProductPath(const DeskSettings& settings) {
    return DataFolder(settings) + "product.dat";
}

}  // namespace orvandel
