// `unlocker-pack pack` of a 200 MB product (2,000 files of 100 KiB) against `tar -cf` of the
// same tree, and against `tar -cf` followed by `sync` of its archive. The packer syncs its
// output before it ends (a half-written unlocker must never be shipped), tar does not: the
// second reference does the same work to the disk. Each output is removed and the disk synced
// after each pass, outside the timing.
//   pack_bench [--pairs N] [--dir DIR]
#include "pairs.h"
#include "process.h"
#include "tree.h"

#include <unistd.h>

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    const bench::Options options = bench::Options::Parse(argc, argv);
    bench::WorkDir work(options, "pack-bench");
    const fs::path items = work.Path() / "items";
    bench::MakeTree(items, 2000, 100 * 1024);
    const fs::path product = bench::DemoProductFile(items, work.Path());
    const fs::path unlocker = work.Path() / "unlocker", tar = work.Path() / "product.tar";
    ::sync();

    const std::string tarCommand = "tar -cf '" + tar.string() + "' -C '" + items.string() +
                                   "' . && sync '" + tar.string() + "'";
    const auto rounds = bench::Interleave(
        {[&] { return bench::SpawnOk({bench::PackCommand(product, unlocker)}).sample; },
         [&] { return bench::SpawnOk({{"tar", "-cf", tar.string(), "-C", items.string(), "."}}).sample; },
         [&] { return bench::SpawnOk({{"sh", "-c", tarCommand}}).sample; }},
        options.pairs, [&](std::size_t) {
            bench::RemoveAndSync(unlocker);
            bench::RemoveAndSync(tar);
        });
    bench::Report({"unlocker-pack pack of 200 MB", "tar -cf", "s", 1.0}, bench::Seconds(rounds[0]),
                  bench::Seconds(rounds[1]));
    bench::Report({"unlocker-pack pack of 200 MB", "tar -cf, then sync of the archive", "s", 1.0},
                  bench::Seconds(rounds[0]), bench::Seconds(rounds[2]));
    bench::ReportPeaks("unlocker-pack", rounds[0]);
    bench::ReportPeaks("tar", rounds[1]);
    return 0;
}
