// Feeds arbitrary bytes as the packer's product file, beside a small product (a
// description, a folder of items, a blank unlocker). A file the packer takes must make an
// unlocker whose payload the unlocker reads back whole, with every item it packed.
#include "fuzz_check.h"
#include "pack.h"
#include "product_file.h"
#include "payload/infile.h"
#include "payload/item_name.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace fs = std::filesystem;

namespace {

[[noreturn]] void Fail(const char* what) { fuzz::Fail("product file", what); }

void WriteFile(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) std::abort();
}

const fs::path& Folder() {
    static const fs::path folder = [] {
        std::string pattern = (fs::temp_directory_path() / "product-file-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        const fs::path f(pattern);
        WriteFile(f / "description.txt", "A small product.\nIts second line.\n");
        WriteFile(f / "blank", "\x7f" "ELF stand-in for the blank unlocker");
        fs::create_directories(f / "items" / "DOCS");
        WriteFile(f / "items" / "PROGRAM", "#!/bin/sh\necho hello\n");
        WriteFile(f / "items" / "DOCS" / "README.TXT", "Read me.\r\n");
        return f;
    }();
    return folder;
}

// Only paths that stay in the fixture are followed: a publisher's product file may name
// any file of theirs, and a fuzzed one must not walk the whole machine.
bool InFixture(const fs::path& path) {
    if (path.empty()) return true;
    // The file system sees a name only up to a NUL.
    if (path.native().find('\0') != std::string::npos) return false;
    const fs::path normal = path.lexically_normal();
    const auto rel = normal.lexically_relative(Folder());
    std::error_code error;  // a name too long for the file system is simply not there
    return !rel.empty() && *rel.begin() != ".." && fs::exists(normal, error);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path productPath = Folder() / "product.ini";
    WriteFile(productPath, std::string_view(reinterpret_cast<const char*>(data), size));
    const platform::Result<packager::ProductFile> read = packager::ProductFile::Read(productPath);
    if (!read) return 0;
    const packager::ProductFile& product = *read;
    if (product.productCode.size() < 5) Fail("a short product code was taken");
    if (!InFixture(product.description) || !InFixture(product.items) || !InFixture(product.logo))
        return 0;

    const fs::path output = Folder() / "unlocker";
    std::ostringstream warnings;
    const platform::Result<packager::PayloadParts> prepared =
        packager::PreparePayload(product, warnings, [](const fs::path&) -> platform::Result<packager::LogoBlock> {
            return packager::Refusal("logo: no pictures are read here");
        });
    if (!prepared) return 0;
    const packager::PayloadParts& parts = *prepared;
    if (!packager::WriteUnlocker(Folder() / "blank", parts, output)) return 0;
    if (!payload::IsSafeFolderName(parts.header.folderName.Text())) Fail("an unsafe folder name was packed");

    payload::TInfile reader(output.string(), payload::kBlankMaxTextSize);
    if (!reader.Open()) Fail("the unlocker refuses what the packer wrote");
    (void)reader.ReadText();
    if (!reader.LoadLogo()) Fail("the unlocker refuses what the packer wrote");
    reader.Close();
    if (!reader.ReopenAtItems()) Fail("the packed items cannot be reached");
    std::size_t items = 0;
    char buffer[4096];
    for (;;) {
        const payload::ItemStep step = reader.NextItem();
        if (step.status == payload::ItemStatus::Unreadable) Fail("a packed item cannot be read");
        if (step.status == payload::ItemStatus::End || step.item.name == payload::kEndOfItems) break;
        if (!payload::ItemRelativePath(step.item.name)) Fail("a packed item has a refused name");
        ++items;
        if (step.item.kind == payload::ItemKind::Folder) continue;
        while (reader.ReadItemData(buffer, sizeof buffer) != 0) {}
    }
    if (items != parts.items.size()) Fail("the unlocker finds another number of items");
    if (reader.VerifyChecksum() == payload::ChecksumVerdict::Damaged) Fail("the packed payload fails its checksum");
    reader.Close();
    return 0;
}
