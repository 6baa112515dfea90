// Runs one of the desk's file-changing operations through its own core code, in a folder
// given on the command line, so that scripts/kill-test.sh can kill it at any moment and
// then check what it left. Progress marks go to the descriptor named by KILL_MARK_FD
// (when set): "S" when the operation starts, "E" when it has ended; the change loops also
// write "B <change>" before and "D" after each change, so the checker knows which change a
// kill cut short.
//
//   kill_driver init-decode DIR N      N + 2 order files in DIR/orders, an empty DIR/data
//   kill_driver decode DIR             the decode job over DIR/orders, log in DIR/data
//   kill_driver reply DIR              the reply job over DIR/orders, DIR/boilerplate.txt
//   kill_driver init-catalogue DIR     DIR/product.dat with 24 products, 2 slots free
//   kill_driver catalogue DIR SEED N   N random Add / Update / Remove changes
//   kill_driver catalogue-open DIR     opens the catalogue as the desk does at start-up
//   kill_driver settings DIR FIRST N   N saves of DIR/orvandel.ini, versions FIRST on
//   kill_driver settings-read DIR      the settings as the desk reads them, one per line
//   kill_driver init-install DIR MB    DIR/unlocker with a product whose main item is MB
//                                      MiB and which replaces DIR/NOTES; the customer's files
//   kill_driver install DIR            the unlocker's installation into DIR
//   kill_driver install-start DIR      what the unlocker does at its start: finishes or
//                                      undoes what a killed installation left in DIR
#include "catalogue/prod_file.h"
#include "payload/infile.h"
#include "shell/install.h"
#include "shell/install_journal.h"
#include "email/decode_run.h"
#include "email/reply_run.h"
#include "shell/desk_settings.h"

#include "support/order_fixture.h"
#include "support/payload_builder.h"
#include "testsupport/recording_email_ui.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using orvandel::ProductRecord;

int markFd = -1;

void Mark(const std::string& text) {
    if (markFd < 0) return;
    std::string line = text;
    if (text == "S" || text == "E") {
        // The moment, on the clock the checker reads too, so it can tell where a kill landed.
        timespec now {};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        line += " " + std::to_string(std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec);
    }
    line += "\n";
    if (::write(markFd, line.data(), line.size()) < 0) markFd = -1;
}

// What the runs show, kept, and written to standard error as it comes for a person running
// the driver by hand (KILL_DRIVER_VERBOSE set).
testsupport::RecordingEmailUi DriverUi() {
    testsupport::RecordingEmailUi ui;
    ui.echo = std::getenv("KILL_DRIVER_VERBOSE") != nullptr;
    return ui;
}

std::string Slash(const fs::path& dir) { return dir.string() + "/"; }

void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

orvandel::DeskSettings EmailSettings(const fs::path& dir) {
    orvandel::DeskSettings settings;
    settings.Data = Slash(dir / "data");
    settings.email = (dir / "boilerplate.txt").string();
    return settings;
}

int InitDecode(const fs::path& dir, int count) {
    fs::create_directories(dir / "orders");
    fs::create_directories(dir / "data");
    for (int i = 0; i < count; ++i) {
        support::Order order;
        char id[16];
        std::snprintf(id, sizeof id, "%03d", i);
        // Each order differs in every field the log and the decoded line show.
        order.name = std::string("Customer ") + id;
        order.productCode = std::string("TT-") + id;
        order.cardNumber = std::string("4111 1111 1111 1") + id;
        order.expiration = std::string("0") + std::to_string(1 + i % 9) + "/29";
        WriteFile(dir / "orders" / (std::string("order-") + id + ".txt"), support::OrderForm(order));
    }
    // Orders as mail clients save them: LF line ends, and a free order whose last line
    // has no line end (it is already clear, so decoding leaves it as it is).
    support::Order lf;
    lf.name = "Customer LF";
    lf.productCode = "TT-LF";
    WriteFile(dir / "orders" / "order-lf.txt", support::WithLf(support::OrderForm(lf)));
    support::Order free;
    free.name = "Customer free";
    free.productCode = "TT-FREE";
    free.free = true;
    std::string form = support::OrderForm(free);
    form.resize(form.size() - 2);
    WriteFile(dir / "orders" / "free-order.txt", form);
    WriteFile(dir / "boilerplate.txt",
              "Thank you for your order.\r\nYour unlock code follows in a separate message.\r\n");
    return 0;
}

int Decode(const fs::path& dir) {
    testsupport::RecordingEmailUi ui = DriverUi();
    const orvandel::DeskSettings settings = EmailSettings(dir);
    Mark("S");
    orvandel::DecodeRun job(ui, settings, (dir / "orders").string(), true);
    {
        orvandel::BusyGuard busy(ui);
        if (const platform::Status decoded = job.Decode(); !decoded) {
            std::cerr << decoded.GetError().Describe() << "\n";
            return 1;
        }
    }
    job.ShowResults();
    Mark("E");
    return 0;
}

int Reply(const fs::path& dir) {
    testsupport::RecordingEmailUi ui = DriverUi();
    const orvandel::DeskSettings settings = EmailSettings(dir);
    Mark("S");
    orvandel::ReplyRun job(ui, settings, (dir / "orders").string(), true);
    if (job.GatherFiles()) {
        if (const platform::Status replied = job.ReplyAll(); !replied) {
            std::cerr << replied.GetError().Describe() << "\n";
            return 1;
        }
    }
    Mark("E");
    return 0;
}

// A product whose every byte tells its code and version: the name, price and description
// are the tag "K07v00012" repeated to the full width of their fields.
ProductRecord Product(const std::string& code, int version) {
    char tag[32];
    std::snprintf(tag, sizeof tag, "%sv%05d", code.c_str(), version);
    const auto fill = [&tag](std::size_t n) {
        std::string text;
        while (text.size() < n) text += tag;
        return text.substr(0, n);
    };
    ProductRecord r;
    r.Code = code;
    r.Name = fill(ProductRecord::kNameCapacity);
    r.Price = fill(ProductRecord::kPriceCapacity);
    r.Description = fill(ProductRecord::kDescCapacity);
    return r;
}

std::string Code(int n) {
    char code[8];
    std::snprintf(code, sizeof code, "K%02d", n);
    return code;
}

constexpr int kCodes = 24;

// The product of `code` at version `version`, at the place where the catalogue lists that
// code, for a change to act on that record; no place when none is listed.
ProductRecord Listed(const orvandel::TProdFile& file, const std::string& code, int version) {
    ProductRecord r = Product(code, version);
    for (std::size_t k = 0; k < file.Count(); ++k)
        if (file.Items(k).Code == code) r.Place = file.Items(k).Place;
    return r;
}

int InitCatalogue(const fs::path& dir) {
    fs::create_directories(dir);
    testsupport::RecordingEmailUi ui = DriverUi();
    orvandel::DeskSettings settings;
    settings.Data = Slash(dir);
    orvandel::TProdFile file(orvandel::MakeProductPath(settings), settings, ui);
    for (int i = 0; i < kCodes; ++i)
        if (!orvandel::Made(file.Add(Product(Code(i), 0)))) return 1;
    // Two free slots, so that some additions reuse a slot and others append.
    if (!orvandel::Made(file.Remove(Listed(file, Code(5), 0))) ||
        !orvandel::Made(file.Remove(Listed(file, Code(17), 0))))
        return 1;
    return 0;
}

int Catalogue(const fs::path& dir, unsigned seed, int changes) {
    testsupport::RecordingEmailUi ui = DriverUi();
    orvandel::DeskSettings settings;
    settings.Data = Slash(dir);
    settings.Sort = 0;
    Mark("S");
    orvandel::TProdFile file(orvandel::MakeProductPath(settings), settings, ui);
    std::mt19937 random(seed);
    for (int i = 1; i <= changes; ++i) {
        std::set<std::string> present;
        for (std::size_t k = 0; k < file.Count(); ++k) present.insert(file.Items(k).Code);
        const std::string code = Code(static_cast<int>(random() % kCodes));
        bool done = false;
        if (!present.count(code)) {
            Mark("B add " + code + " " + std::to_string(i));
            done = orvandel::Made(file.Add(Product(code, i)));
        } else if (random() % 3 != 0) {
            Mark("B update " + code + " " + std::to_string(i));
            done = orvandel::Made(file.Update(Listed(file, code, i)));
        } else {
            Mark("B remove " + code + " " + std::to_string(i));
            done = orvandel::Made(file.Remove(Listed(file, code, i)));
        }
        if (!done) return 1;
        Mark("D");
        if (!file.Load()) return 1;  // as the catalogue window does after each change
    }
    Mark("E");
    return 0;
}

int CatalogueOpen(const fs::path& dir) {
    testsupport::RecordingEmailUi ui = DriverUi();
    orvandel::DeskSettings settings;
    settings.Data = Slash(dir);
    orvandel::TProdFile file(orvandel::MakeProductPath(settings), settings, ui);
    std::cout << file.Count() << "\n";
    return 0;
}

// Settings whose every value tells the version.
orvandel::DeskSettings SettingsVersion(int v) {
    char email[64], data[64];
    std::snprintf(email, sizeof email, "/srv/boiler/reply-v%06d.txt", v);
    std::snprintf(data, sizeof data, "/srv/data-v%06d/", v);
    orvandel::DeskSettings s;
    s.email = email;
    s.Sort = static_cast<std::uint16_t>(v % 3);
    s.Data = data;
    s.MainTop = static_cast<std::uint16_t>(v % 60000);
    s.MainLeft = static_cast<std::uint16_t>((v * 7) % 60000);
    return s;
}

int Settings(int first, int count) {
    testsupport::RecordingEmailUi ui = DriverUi();
    Mark("S");
    for (int v = first; v < first + count; ++v) {
        Mark("B save " + std::to_string(v));
        SettingsVersion(v).Save(ui);
        Mark("D");
    }
    Mark("E");
    return 0;
}

int SettingsRead() {
    orvandel::DeskSettings s;
    s.Load();
    std::cout << "email=" << s.email << "\nSort=" << s.Sort << "\nData=" << s.Data
              << "\nMainTop=" << s.MainTop << "\nMainLeft=" << s.MainLeft << "\n";
    return 0;
}

// Says nothing: the checker looks at the folder.
struct QuietInstallUi : unlocker::InstallUi {
    void Message(const std::string& text, const std::string&, unlocker::BoxIcon, bool) override {
        if (std::getenv("KILL_DRIVER_VERBOSE")) std::cerr << "message: " << text << "\n";
    }
    bool AskYesNo(const std::string&, const std::string&) override { return false; }
    // The product replaces one of the customer's files: the customer says Yes to it.
    bool AskReplace(const std::string&, const std::string&) override { return true; }
    std::optional<fs::path> ChooseFolder(const std::string&) override { return std::nullopt; }
    void OpenProgress() override {}
    void ShowProgress(std::uint64_t, std::uint64_t) override {}
    void CloseProgress() override {}
};

int InitInstall(const fs::path& dir, int mebibytes) {
    fs::create_directories(dir / "OLD");
    WriteFile(dir / "NOTES", "the customer's notes, an older and longer text\r\n");
    WriteFile(dir / "OLD" / "KEEP", "the customer's own\r\n");
    std::string main(std::size_t(mebibytes) << 20, '\0');
    std::mt19937 random(27);
    for (char& c : main) c = static_cast<char>(random());
    std::memcpy(main.data(), "\x7f" "ELF", 4);
    support::PayloadSpec plan;
    plan.productName = "Tide Table";
    plan.checksum = true;
    const std::uint32_t stamp = support::DosStamp(2026, 12, 24, 18, 0, 0);
    plan.items = {{false, "TIDES", main, stamp},
                  {false, "NOTES", "the product's notes\r\n", stamp},
                  {true, "\\CHARTS", "", stamp},
                  {false, "CHARTS\\NORTH.TXT", std::string(300000, 'n'), stamp},
                  {true, "\\CHARTS\\OLD", "", stamp},
                  {false, "CHARTS\\OLD\\1990.TXT", "old chart\r\n", stamp},
                  {false, "OLD\\ADDED.TXT", "added to the customer's folder\r\n", stamp}};
    for (const auto& item : plan.items) plan.installSize += std::uint32_t(item.data.size());
    support::WriteUnlocker(dir / "unlocker", plan);
    return 0;
}

int Install(const fs::path& dir) {
    QuietInstallUi ui;
    unlocker::InstallSystem system;
    payload::TInfile reader((dir / "unlocker").string(), 8192);
    if (!reader.Open()) return 1;
    reader.Close();
    Mark("S");
    const unlocker::InstallResult result = unlocker::InstallProduct(reader, ui, system, dir);
    Mark("E");
    return result.success ? 0 : 1;
}

int InstallStart(const fs::path& dir) {
    unlocker::RecoverInstallations(dir, "unlocker");
    return 0;
}

int Usage() {
    std::cerr << "usage: kill_driver init-decode|decode|reply|init-catalogue|catalogue|"
                 "catalogue-open|settings|settings-read|init-install|install|install-start DIR [ARGS]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Usage();
    if (const char* fd = std::getenv("KILL_MARK_FD")) markFd = std::atoi(fd);
    const std::string mode = argv[1];
    const fs::path dir = fs::absolute(argv[2]);
    const auto arg = [&](int i) { return i < argc ? std::atoi(argv[i]) : 0; };
    try {
        if (mode == "init-decode") return InitDecode(dir, arg(3));
        if (mode == "decode") return Decode(dir);
        if (mode == "reply") return Reply(dir);
        if (mode == "init-catalogue") return InitCatalogue(dir);
        if (mode == "catalogue") return Catalogue(dir, static_cast<unsigned>(arg(3)), arg(4));
        if (mode == "catalogue-open") return CatalogueOpen(dir);
        if (mode == "init-install") return InitInstall(dir, arg(3));
        if (mode == "install") return Install(dir);
        if (mode == "install-start") return InstallStart(dir);
        // The settings live in the configuration folder: here, DIR.
        ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
        if (mode == "settings") return Settings(arg(3), arg(4));
        if (mode == "settings-read") return SettingsRead();
    } catch (const std::exception& e) {
        std::cerr << "kill_driver " << mode << ": " << e.what() << "\n";
        return 1;
    }
    return Usage();
}
