/*
 * Makes the input for packing benchmarks: a folder tree of pseudo-random files, and a product file
 * adapted from the demo's, which PackDemoProduct hands to the packer as a child process.
 */
#include "tree.h"

#include "process.h"

#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace bench {

void MakeTree(const fs::path& root, int files, std::size_t fileSize) {
    constexpr int kFolders = 20;
    std::string data(fileSize, '\0');
    std::uint32_t state = 0x2545F491u;
    for (int i = 0; i < files; ++i) {
        // Files go round the folders in turn: file 47 becomes d107/f1002.dat. The first 20 files
        // each meet a new folder, so only they create one.
        const fs::path folder = root / ("d" + std::to_string(100 + i % kFolders));
        if (i < kFolders) fs::create_directories(folder);
        for (char& c : data) {
            // The state runs on from file to file, so contents differ within a tree but repeat
            // from run to run. The top byte is used because the low bits of such a generator
            // repeat soonest.
            state = state * 1664525u + 1013904223u;
            c = char(state >> 24);
        }
        WriteFile(folder / ("f" + std::to_string(1000 + i / kFolders) + ".dat"), data);
    }
}

fs::path DemoProductFile(const fs::path& items, const fs::path& folder) {
    const fs::path demo = BENCH_DEMO_DIR;
    fs::create_directories(folder);
    std::ifstream in(demo / "product.ini");
    std::string ini;
    for (std::string line; std::getline(in, line);) {
        // Dropped here because both keys are appended below with the caller's tree; d100 is the
        // first folder MakeTree creates.
        if (line.rfind("items", 0) == 0 || line.rfind("main_item", 0) == 0) continue;
        if (line.rfind("description", 0) == 0) line = "description = " + (demo / "description.txt").string();
        if (line.rfind("logo", 0) == 0) line = "logo = " + (demo / "logo.bmp").string();
        ini += line + "\n";
    }
    // A folder first: no run offer comes between the press and the success box.
    ini += "items = " + items.string() + "\nmain_item = d100\n";
    WriteFile(folder / "product.ini", ini);
    return folder / "product.ini";
}

std::vector<std::string> PackCommand(const fs::path& productFile, const fs::path& unlocker) {
    return {BENCH_UNLOCKER_PACK, "pack", BENCH_UNLOCKER_IMAGE, productFile.string(), unlocker.string()};
}

fs::path PackDemoProduct(const fs::path& items, const fs::path& folder) {
    const fs::path unlocker = folder / "unlocker";
    // DemoProductFile creates the folder before the packer starts, and SpawnOk returns only once
    // the packer has exited with 0.
    SpawnOk({PackCommand(DemoProductFile(items, folder), unlocker)});
    return unlocker;
}

}  // namespace bench
