// The packer packs an item name exactly when the unlocker installs it under that name: a name
// the packer lets through and the installer refuses leaves a customer with a half-installed
// product that every retry calls "already unlocked".

#include "cli.h"

#include "payload/item_name.h"
#include "shell/install.h"
#include "payload/infile.h"

#include "platform/cp1252.h"

#include "support/payload_builder.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;
using support::WriteFileBytes;

namespace {

struct QuietUi : unlocker::InstallUi {
    std::vector<std::string> boxes;
    void Message(const std::string& text, const std::string&, unlocker::BoxIcon, bool) override {
        boxes.push_back(text);
    }
    bool AskYesNo(const std::string&, const std::string&) override { return false; }
    std::optional<fs::path> ChooseFolder(const std::string&) override { return std::nullopt; }
    void OpenProgress() override {}
    void ShowProgress(std::uint64_t, std::uint64_t) override {}
    void CloseProgress() override {}
};

class ItemNameContract : public support::IsolatedTest {
protected:
    // unlocker-pack pack over a product whose items are MAIN and a file named `name`.
    int Pack(const std::string& name, std::string& err) {
        const fs::path dir = env_.Root() / "product";
        fs::remove_all(dir);
        fs::create_directories(dir / "files");
        WriteFileBytes(dir / "files" / "MAIN", "main");
        WriteFileBytes(dir / "files" / name, "data");
        WriteFileBytes(dir / "description.txt", "A product.\n");
        WriteFileBytes(dir / "product.ini",
                       "product_code = NAMES-1\nproduct_name = Names\n"
                       "description = description.txt\nitems = files\nmain_item = MAIN\n");
        WriteFileBytes(env_.Root() / "blank", "\x7f" "ELF blank");
        std::ostringstream out, errors;
        const int code = packager::RunCli({"pack", (env_.Root() / "blank").string(),
                                           (dir / "product.ini").string(),
                                           (env_.Root() / "packed").string()},
                                          out, errors, nullptr);
        err = errors.str();
        return code;
    }
    // Installs a payload holding MAIN and the same file under the payload's name for it;
    // true when the file stands installed under `name` afterwards.
    bool Installs(const std::string& name) {
        support::PayloadSpec plan;
        plan.productName = "Names";
        plan.items = {{false, "MAIN", "main", 0, {}, {}},
                      {false, platform::Utf8ToCp1252(name), "data", 0, {}, {}}};
        const fs::path here = env_.Root() / "install";
        fs::remove_all(here);
        fs::create_directories(here);
        payload::TInfile reader(support::WriteUnlocker(env_.Root() / "unlocker", plan), 8192);
        EXPECT_TRUE(reader.Open());
        reader.Close();
        QuietUi ui;
        unlocker::InstallSystem system;
        const bool success = unlocker::InstallProduct(reader, ui, system, here).success;
        std::error_code ec;
        return success && fs::is_regular_file(fs::symlink_status(here / name, ec)) &&
               support::ReadFileBytes(here / name) == "data";
    }
};

}  // namespace

TEST_F(ItemNameContract, PackRefusesExactlyTheNamesTheInstallerRefuses) {
    const struct { std::string name; bool refused; } cases[] = {
        {"notes.txt", false},
        {"caf\xc3\xa9 au lait.txt", false},   // UTF-8 on disk, Windows-1252 in the payload
        {"...", false},
        {"ab:c", false},
        {"a:b", true},
        {"*", false},
        {"**.txt", false},
        {" spaced ", false},
        {std::string(79, 'n'), false},
        {"c:notes.txt", true},
        {"Z:", true},
        {"a\\b.txt", true},
        {"read\nme.txt", true},
        {"tab\there", true},
        {"bell\x07", true},
        {"del\x7f", true},
        {"**", true},
        {std::string(80, 'n'), true},
    };
    for (const auto& c : cases) {
        std::string err;
        const int code = Pack(c.name, err);
        EXPECT_EQ(code, c.refused ? 1 : 0) << c.name << ": " << err;
        if (c.refused) {
            EXPECT_NE(err.find(": items: " + c.name + ": "), std::string::npos) << err;
        }
        EXPECT_EQ(Installs(c.name), !c.refused) << c.name;
    }
}

// What the rule refuses, it refuses with a reason a publisher can act on; the installer maps
// only the names it passes.
TEST(CheckItemName, SaysWhyANameIsRefused) {
    const struct { std::string_view name; const char* reason; } cases[] = {
        {"DOCS\\README.TXT", nullptr},
        {"\\DOCS", nullptr},
        {"..", "\"..\""},
        {"A\\..\\B", "\"..\""},
        {"\\\\server\\x", "network path"},
        {"/etc/passwd", nullptr},
        {"//etc/passwd", "network path"},
        {"c:notes.txt", "drive"},
        {"\\C:\\x", "drive"},
        {"**", "end of the items"},
        {"\\", "names no file"},
        {"", "names no file"},
        {std::string_view("A\0B", 3), "control character"},
        {"A\rB", "control character"},
    };
    for (const auto& c : cases) {
        const auto reason = payload::CheckItemName(c.name);
        if (!c.reason) {
            EXPECT_FALSE(reason) << c.name << ": " << *reason;
            EXPECT_TRUE(payload::ItemRelativePath(c.name)) << c.name;
            continue;
        }
        ASSERT_TRUE(reason) << c.name;
        EXPECT_NE(reason->find(c.reason), std::string::npos) << c.name << ": " << *reason;
        EXPECT_FALSE(payload::ItemRelativePath(c.name)) << c.name;
    }
}
