// Installing a product as a customer does: a real unlocker (the demonstration product's
// settings over a generated tree, packed by unlocker-pack) started from an empty folder on the
// offscreen platform, "Unlock Now" pressed, timed to the success box; against `tar -xf` of
// the same tree, and against `tar -xf` followed by a sync of its file system (the unlocker
// syncs the product before it takes its names). Also the unlocker's peak memory for a large
// product against a 1 MB one.
//   install_bench [--pairs N] [--large] [--dir DIR]   (--large: the 1 GB rows too)
#include "pairs.h"
#include "process.h"
#include "tree.h"

#include <cstdio>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kFileSize = 100 * 1024;

// One size of product: its tree, its tar and its unlocker, made once per run.
struct Product {
    fs::path tar, unlocker;
};

Product MakeProduct(const fs::path& work, const std::string& name, int files) {
    std::fprintf(stderr, "making %s: %d files of 100 KiB\n", name.c_str(), files);
    const fs::path folder = work / name;
    bench::MakeTree(folder / "items", files, kFileSize);
    Product p;
    p.tar = folder / "product.tar";
    bench::SpawnOk({{"tar", "-cf", p.tar.string(), "-C", (folder / "items").string(), "."}});
    p.unlocker = bench::PackDemoProduct(folder / "items", folder / "packed");
    return p;
}

class Installs {
public:
    explicit Installs(const fs::path& work) : work_(work), home_(bench::IsolatedHome(work / "home")) {}

    // The unlocker in an empty folder, pressed; the time from the press to the success box.
    // `aside`: in a folder of its own, kept to the end, so that the sides that are compared
    // each start right after the same removal of the last pass's files.
    bench::Sample Unlocker(const Product& p, bool aside = false) {
        const fs::path target = aside ? work_ / "aside" / std::to_string(++asides_) : Target();
        fs::create_directories(target);
        const fs::path probe = work_ / "probe.txt";
        fs::remove(probe);
        std::vector<std::string> env = home_;
        env.insert(env.end(), {"QT_QPA_PLATFORM=offscreen", "LD_PRELOAD=" BENCH_PROBE_LIB,
                               "BENCH_PROBE=unlock", "BENCH_PROBE_OUT=" + probe.string()});
        // The product goes beside the unlocker: a second name of it in the target, as a
        // customer saves the download into the folder the product goes to.
        const fs::path unlocker = target / p.unlocker.filename();
        std::error_code linked;
        fs::create_hard_link(p.unlocker, unlocker, linked);
        if (linked) fs::copy_file(p.unlocker, unlocker, fs::copy_options::overwrite_existing);
        bench::Run run(std::vector<std::string>{unlocker.string()}, env, target);
        run.stderrTo = work_ / "unlocker.log";
        const bench::Finished finished = bench::SpawnOk(run);
        std::int64_t click = 0, box = 0;
        for (const bench::ProbeLine& line : bench::ReadProbe(probe)) {
            if (line.event == "click") click = line.ns;
            if (line.event == "box") {
                if (line.detail.find("successfully unlocked") == std::string::npos)
                    bench::Fail("the unlocker said: " + line.detail);
                box = line.ns;
            }
        }
        if (!click || !box) bench::Fail("the unlocker was not pressed through to its success box");
        return {double(box - click) / 1e9, finished.sample.peakKiB};
    }

    bench::Sample Tar(const Product& p) {
        const fs::path target = Target();
        return bench::SpawnOk({{"tar", "-xf", p.tar.string(), "-C", target.string()}}).sample;
    }
    // The same work to the disk: the unlocker syncs what it wrote before the product takes
    // its names.
    bench::Sample TarSynced(const Product& p) {
        const fs::path target = Target();
        const std::string command = "tar -xf '" + p.tar.string() + "' -C '" + target.string() +
                                    "' && sync -f '" + target.string() + "'";
        return bench::SpawnOk({{"sh", "-c", command}}).sample;
    }

    // Every pass writes into an empty folder; the last one's files are removed and synced
    // after each pass, so each side starts after the same removal.
    void Clear() { bench::RemoveAndSync(work_ / "target"); }

private:
    fs::path Target() {
        const fs::path target = work_ / "target";
        fs::create_directories(target);
        return target;
    }
    fs::path work_;
    std::vector<std::string> home_;
    int asides_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    const bench::Options options = bench::Options::Parse(argc, argv);
    bench::WorkDir work(options, "install-bench");
    Installs installs(work.Path());
    const Product small = MakeProduct(work.Path(), "1mb", 10);
    const Product medium = MakeProduct(work.Path(), "200mb", 2000);
    const auto clear = [&](std::size_t side) {
        if (side != 2) installs.Clear();
    };

    auto rounds = bench::Interleave({[&] { return installs.Unlocker(medium); },
                                     [&] { return installs.Tar(medium); },
                                     [&] { return installs.Unlocker(small, true); },
                                     [&] { return installs.TarSynced(medium); }},
                                    options.pairs, clear);
    bench::Report({"GUI install of 2,000 files of 100 KiB (press on \"Unlock Now\" to the success box)",
                   "tar -xf of the same tree", "s", 0.80},
                  bench::Seconds(rounds[0]), bench::Seconds(rounds[1]));
    bench::Report({"the same", "tar -xf, then sync of its file system", "s", 0.80},
                  bench::Seconds(rounds[0]), bench::Seconds(rounds[3]));
    bench::ReportPeaks("the unlocker", rounds[0]);
    bench::ReportPeaks("tar", rounds[1]);
    std::vector<bench::Sample> large = rounds[0], tiny = rounds[2];
    std::string size = "200 MB";

    if (options.large) {
        const Product big = MakeProduct(work.Path(), "1gb", 10000);
        rounds = bench::Interleave({[&] { return installs.Unlocker(big); },
                                    [&] { return installs.Tar(big); },
                                    [&] { return installs.Unlocker(small, true); }},
                                   options.pairs, clear);
        bench::Report({"the same, 10,000 files (1 GB)", "tar -xf", "s", 0.80},
                      bench::Seconds(rounds[0]), bench::Seconds(rounds[1]));
        bench::ReportPeaks("the unlocker", rounds[0]);
        bench::ReportPeaks("tar", rounds[1]);
        large = rounds[0];
        tiny = rounds[2];
        size = "1 GB";
    }
    bench::Report({"peak memory of the unlocker installing " + size, "installing 1 MB", "MiB", 1.10},
                  bench::PeakMiB(large), bench::PeakMiB(tiny));
    // The kernel counts a spawned program's peak from its spawner's; ours stays below it.
    std::printf("  (the launcher's own peak, the floor of every peak above: %.1f MiB)\n",
                double(bench::LauncherPeakKiB()) / 1024);
    return 0;
}
