// The portable demonstration unlocker beside the plain one: its size, its first start (the
// runtime unpacked into an empty cache) and a later start (the runtime cached), each to the
// first paint of the main dialog on the offscreen platform (probe.cpp), and the peak memory
// of each start (the launcher's own before it becomes the unlocker included: the kernel
// keeps a process's peak across exec).
//   portable_start_bench [--pairs N] [--dir DIR]
#include "pairs.h"
#include "process.h"

#include <cstdio>
#include <string>

namespace fs = std::filesystem;

namespace {

struct Home {
    fs::path root;
    std::vector<std::string> env;
    explicit Home(const fs::path& r) : root(r), env(bench::IsolatedHome(r)) {
        env.push_back("XDG_CACHE_HOME=" + (root / "cache").string());
    }
    fs::path Cache() const { return root / "cache"; }
};

bench::Sample ToMainDialog(const fs::path& program, const Home& home) {
    const fs::path probe = home.root / "probe.txt";
    fs::remove(probe);
    std::vector<std::string> env = home.env;
    env.insert(env.end(), {"QT_QPA_PLATFORM=offscreen", "LD_PRELOAD=" BENCH_PROBE_LIB,
                           "BENCH_PROBE=window", "BENCH_PROBE_OUT=" + probe.string()});
    bench::Run launch({program.string()}, env, home.root);
    launch.stderrTo = home.root / "program.log";
    const bench::Finished run = bench::SpawnOk(launch);
    for (const bench::ProbeLine& line : bench::ReadProbe(probe))
        if (line.event == "window") return {double(line.ns - run.startNs) / 1e9, run.sample.peakKiB};
    bench::Fail(program.string() + " showed no window");
}

}  // namespace

int main(int argc, char** argv) {
    const bench::Options options = bench::Options::Parse(argc, argv);
    bench::WorkDir work(options, "portable-start-bench");
    const Home first(work.Path() / "first"), later(work.Path() / "later"), plain(work.Path() / "plain");

    const double sizeMB = double(fs::file_size(BENCH_UNLOCKER_PORTABLE)) / 1e6;
    const double plainMB = double(fs::file_size(BENCH_UNLOCKER_PLAIN)) / 1e6;
    const bool sizeMet = sizeMB <= 20.0;
    std::printf("size of the portable demonstration unlocker: %.2f MB (plain %.2f MB) | goal <= 20 MB | %s\n",
                sizeMB, plainMB, sizeMet ? "met" : "NOT met");
    std::printf("ROW\tsize of the portable demonstration unlocker\t%.2f MB\tplain unlocker %.2f MB\t-\t<= 20 MB\t%s\n",
                sizeMB, plainMB, sizeMet ? "yes" : "no");

    // Once each before timing, so that the libraries are in the page cache.
    ToMainDialog(BENCH_UNLOCKER_PORTABLE, later);
    ToMainDialog(BENCH_UNLOCKER_PLAIN, plain);

    const auto rounds = bench::Interleave(
        {[&] { return ToMainDialog(BENCH_UNLOCKER_PORTABLE, first); },
         [&] { return ToMainDialog(BENCH_UNLOCKER_PLAIN, plain); },
         [&] { return ToMainDialog(BENCH_UNLOCKER_PORTABLE, later); },
         [&] { return ToMainDialog(BENCH_UNLOCKER_PLAIN, plain); }},
        options.pairs,
        // Every first start finds an empty cache, and its removal is not timed.
        [&](std::size_t side) { if (side == 0) bench::RemoveAndSync(first.Cache()); });

    const double firstSeconds = bench::Median(bench::Seconds(rounds[0]));
    const bool firstMet = firstSeconds <= 1.0;
    std::printf("first start, unpacking included, to the main dialog: median %.3f s | goal <= 1.0 s | %s\n",
                firstSeconds, firstMet ? "met" : "NOT met");
    std::printf("ROW\tportable unlocker's first start, unpacking included\t%.3f s\tplain unlocker %.3f s\t-\t<= 1.0 s\t%s\n",
                firstSeconds, bench::Median(bench::Seconds(rounds[1])), firstMet ? "yes" : "no");
    bench::Report({"portable unlocker's later start to its main dialog", "the plain unlocker", "ms", 1.2},
                  bench::Seconds(rounds[2]), bench::Seconds(rounds[3]));
    bench::Report({"portable unlocker's peak memory, later start", "the plain unlocker", "MiB", 1.2},
                  bench::PeakMiB(rounds[2]), bench::PeakMiB(rounds[3]));
    bench::Report({"portable unlocker's peak memory, first start", "the plain unlocker", "MiB", 1.2},
                  bench::PeakMiB(rounds[0]), bench::PeakMiB(rounds[1]));
    return 0;
}
