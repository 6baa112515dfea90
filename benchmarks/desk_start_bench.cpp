// The desk's start-up to its window on the offscreen platform, with an empty catalogue and
// with 20,000 products, against a bare Qt dialog program (bare_dialog.cpp): both timed from
// the spawn to the first paint of a window, which probe.cpp notes.
//   desk_start_bench [--pairs N] [--dir DIR]
#include "catalogue_fixture.h"
#include "pairs.h"
#include "process.h"

#include <string>

namespace fs = std::filesystem;

namespace {

// A home of its own for each program, so the single-instance test always finds it alone.
struct Home {
    fs::path root;
    std::vector<std::string> env;
    explicit Home(const fs::path& r) : root(r), env(bench::IsolatedHome(r)) {}
    std::vector<std::string> Env(const fs::path& probe) const {
        std::vector<std::string> all = env;
        all.insert(all.end(), {"QT_QPA_PLATFORM=offscreen", "LD_PRELOAD=" BENCH_PROBE_LIB,
                               "BENCH_PROBE=window", "BENCH_PROBE_OUT=" + probe.string()});
        return all;
    }
};

bench::Sample ToWindow(const std::string& program, const Home& home) {
    const fs::path probe = home.root / "probe.txt";
    fs::remove(probe);
    bench::Run spec(std::vector<std::string>{program}, home.Env(probe));
    spec.stderrTo = home.root / "program.log";
    const bench::Finished run = bench::SpawnOk(spec);
    for (const bench::ProbeLine& line : bench::ReadProbe(probe))
        if (line.event == "window") return {double(line.ns - run.startNs) / 1e9, run.sample.peakKiB};
    bench::Fail(program + " showed no window");
}

}  // namespace

int main(int argc, char** argv) {
    const bench::Options options = bench::Options::Parse(argc, argv);
    bench::WorkDir work(options, "desk-start-bench");
    const Home empty(work.Path() / "empty"), full(work.Path() / "full"), bare(work.Path() / "bare");
    bench::WriteCatalogue(full.root / "config" / "orvandel" / "product.dat", 20000);
    // Once each before timing, so that both find the libraries in the page cache.
    ToWindow(BENCH_ORVANDEL, full);
    ToWindow(BENCH_BARE_DIALOG, bare);

    const auto rounds = bench::Interleave({[&] { return ToWindow(BENCH_ORVANDEL, full); },
                                           [&] { return ToWindow(BENCH_BARE_DIALOG, bare); },
                                           [&] { return ToWindow(BENCH_ORVANDEL, empty); },
                                           [&] { return ToWindow(BENCH_BARE_DIALOG, bare); }},
                                          options.pairs);
    bench::Report({"desk start-up to its window, 20,000 products", "a bare Qt dialog program", "ms", 1.5},
                  bench::Seconds(rounds[0]), bench::Seconds(rounds[1]));
    bench::ReportPeaks("the desk", rounds[0]);
    bench::Report({"desk start-up, empty catalogue", "a bare Qt dialog program", "ms", 1.3},
                  bench::Seconds(rounds[2]), bench::Seconds(rounds[3]));
    bench::ReportPeaks("the desk", rounds[2]);
    bench::ReportPeaks("the bare dialog", rounds[1]);
    return 0;
}
