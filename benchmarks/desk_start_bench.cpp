// The desk's start-up to its window on the offscreen platform, with an empty catalogue and
// with 20,000 products, against a bare Qt dialog program (bare_dialog.cpp): both timed from
// the spawn to the first paint of a window, which probe.cpp notes. A third program, the
// same dialog showing one line of text, says what loading a font adds to any window.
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

bench::Sample ToWindow(const std::vector<std::string>& command, const Home& home) {
    const std::string& program = command.front();
    const fs::path probe = home.root / "probe.txt";
    fs::remove(probe);
    bench::Run launch(command, home.Env(probe));
    launch.stderrTo = home.root / "program.log";
    const bench::Finished run = bench::SpawnOk(launch);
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
    const std::vector<std::string> desk{BENCH_ORVANDEL}, dialog{BENCH_BARE_DIALOG},
        textDialog{BENCH_BARE_DIALOG, "--text"};
    ToWindow(desk, full);
    ToWindow(dialog, bare);

    const auto rounds = bench::Interleave({[&] { return ToWindow(desk, full); },
                                           [&] { return ToWindow(dialog, bare); },
                                           [&] { return ToWindow(desk, empty); },
                                           [&] { return ToWindow(dialog, bare); },
                                           [&] { return ToWindow(textDialog, bare); }},
                                          options.pairs);
    bench::Report({"desk start-up to its window, 20,000 products", "a bare Qt dialog program", "ms", 1.5},
                  bench::Seconds(rounds[0]), bench::Seconds(rounds[1]));
    bench::ReportPeaks("the desk", rounds[0]);
    bench::Report({"desk start-up, empty catalogue", "a bare Qt dialog program", "ms", 1.3},
                  bench::Seconds(rounds[2]), bench::Seconds(rounds[3]));
    bench::ReportPeaks("the desk", rounds[2]);
    bench::ReportPeaks("the bare dialog", rounds[1]);
    // Not a row of the goals: how much of the gap is the font any text on screen needs.
    bench::Report({"a Qt dialog showing one line of text", "a bare Qt dialog program", "ms", 1.3},
                  bench::Seconds(rounds[4]), bench::Seconds(rounds[3]));
    return 0;
}
