/*
 * Runs the packager's command line in process against a scratch kit and checks which blank it
 * picks, what it writes and what it reports. SetUp lays out two blanks and a product description;
 * a test then calls Run with the arguments a user would type and reads the exit status, the
 * captured streams and the packed file. portableBlank_ keeps the exact bytes of the portable
 * blank, so tests can compare a packed file's front with it and reckon offsets inside it.
 */
#include "cli.h"
#include "gui/logo_picture.h"
#include "portable_blank.h"

#include "portable/runtime_writer.h"

#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <sstream>

namespace fs = std::filesystem;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

namespace {

// A plain blank and a portable one beside it (an ELF header standing for the launcher, then
// a small runtime), and a product to pack into either.
class PortablePackTest : public testsupport::IsolatedTest {
public:
    void SetUp() override {
        dir_ = env_.Root() / "kit";
        fs::create_directories(dir_ / "product" / "files");
        // The literal is split after \x7f because E is a hex digit and would otherwise be taken
        // into the escape.
        WriteFileBytes(dir_ / "unlocker-blank", std::string("\x7f" "ELF plain blank", 15));
        // A bare 64-bit little-endian ELF header: class 2 and data 1 follow the magic, and offset
        // 52 holds the header's own size, 64. The rest stays zero, so it names no program or
        // section headers and the runtime can start right at byte 64.
        std::string elf(64, '\0');
        elf.replace(0, 6, "\x7f" "ELF\x02\x01");
        elf[52] = 64;
        auto runtime = portable::PackRuntime({{"bin/unlocker", 0755, {}, "the Qt unlocker"},
                                              {"lib/libQt6Core.so.6", 0644, {}, std::string(5000, 'q')}},
                                             {3, 0});
        ASSERT_TRUE(runtime);
        portableBlank_ = elf + *runtime;
        WriteFileBytes(dir_ / "unlocker-blank-portable", portableBlank_);
        WriteFileBytes(dir_ / "product" / "description.txt", "Tide Table\n");
        WriteFileBytes(dir_ / "product" / "files" / "tides", "#!/bin/sh\n");
        WriteFileBytes(dir_ / "product" / "product.ini",
                       "publisher_name = Tessaline Software\nemail_address = orders@tessaline.example\n"
                       "product_code = TIDE-10\nproduct_name = Tide Table\nprice = 19.95\n"
                       "cards = visa\norder_methods = email\nrun_option = 0\n"
                       "description = description.txt\nitems = files\nmain_item = tides\n");
    }
    int Run(std::vector<std::string> args) {
        // Both streams are emptied first, so a test that compares err_ or out_ sees the text of
        // the latest run alone.
        out_.str({}), err_.str({});
        return packager::RunCli(args, out_, err_, packager::ReadLogoPicture);
    }
    std::string Path(const char* name) const { return (dir_ / name).string(); }

protected:
    fs::path dir_;
    std::string portableBlank_;
    std::ostringstream out_, err_;
};

TEST_F(PortablePackTest, PortableBlankBesideThePlainOneOrGiven) {
    const std::string product = Path("product/product.ini");
    const struct { const char* name; std::vector<std::string> args; } cases[] = {
        {"--portable finds it beside the plain blank", {"pack", "--portable", Path("unlocker-blank"), product, Path("a")}},
        {"the portable blank given as BLANK", {"pack", Path("unlocker-blank-portable"), product, Path("b")}},
        {"--portable with the portable blank", {"pack", "--portable", Path("unlocker-blank-portable"), product, Path("c")}},
        {"--blank", {"pack", "--blank", Path("unlocker-blank-portable"), product, Path("d")}},
    };
    // The first case's output becomes the reference for the later ones, so the four ways of naming
    // the blank must give identical bytes, and packing the same input twice must too.
    std::string first;
    for (const auto& c : cases) {
        ASSERT_EQ(Run(c.args), 0) << c.name << ": " << err_.str();
        const std::string packed = ReadFileBytes(c.args.back());
        // The runtime stays as it was; the payload follows it, last in the file.
        EXPECT_EQ(packed.substr(0, portableBlank_.size()), portableBlank_) << c.name;
        if (first.empty()) first = packed;
        EXPECT_EQ(packed, first) << c.name;
        ASSERT_EQ(Run({"check", c.args.back()}), 0) << c.name << ": " << err_.str();
        EXPECT_NE(out_.str().find("checksum verified, runtime verified"), std::string::npos) << out_.str();
    }
    ASSERT_EQ(Run({"list", Path("a")}), 0);
    // 5015 is the 15 bytes of "the Qt unlocker" plus the 5000 of the library.
    EXPECT_NE(out_.str().find("runtime: portable, 2 files, 5015 bytes unpacked, XXH3-128 "), std::string::npos)
        << out_.str();
    // The plain blank still packs a plain unlocker, whose list names no runtime.
    ASSERT_EQ(Run({"pack", Path("unlocker-blank"), product, Path("plain")}), 0) << err_.str();
    ASSERT_EQ(Run({"list", Path("plain")}), 0);
    EXPECT_EQ(out_.str().find("runtime:"), std::string::npos);
}

TEST_F(PortablePackTest, RefusesWhatIsNoPortableBlank) {
    // With its sibling gone, --portable has to fail with the path it looked for, the given blank's
    // name plus "-portable", and leave no output behind.
    fs::remove(dir_ / "unlocker-blank-portable");
    EXPECT_EQ(Run({"pack", "--portable", Path("unlocker-blank"), Path("product/product.ini"), Path("out")}), 1);
    EXPECT_EQ(err_.str(), "unlocker-pack: " + Path("unlocker-blank-portable") +
                              ": no portable blank unlocker there\n");
    EXPECT_FALSE(fs::exists(dir_ / "out"));
}

TEST_F(PortablePackTest, CheckFindsADamagedRuntimeAndABlank) {
    // An intact portable blank still fails the check, since no payload follows its runtime.
    ASSERT_EQ(Run({"check", Path("unlocker-blank-portable")}), 1);
    EXPECT_NE(err_.str().find("carries no product"), std::string::npos) << err_.str();
    ASSERT_EQ(Run({"pack", "--portable", Path("unlocker-blank"), Path("product/product.ini"), Path("out")}), 0);
    std::string packed = ReadFileBytes(dir_ / "out");
    // The payload starts at portableBlank_.size(), so ten bytes before that one bit changes in the
    // runtime while payload and file length stay the same. The error must therefore name the
    // runtime.
    packed[portableBlank_.size() - 10] ^= 0x01;   // inside the runtime's archive
    WriteFileBytes(dir_ / "out", packed);
    ASSERT_EQ(Run({"check", Path("out")}), 1);
    EXPECT_EQ(err_.str(), "unlocker-pack: " + Path("out") + ": runtime: checksum does not match: the file is damaged\n");
}

}  // namespace
