// The desk's start-up to its window on the offscreen platform, with an empty catalogue and
// with 20,000 products, against a main window with four menus, twenty items and a status
// bar (reference_window.cpp): both timed from the spawn to the first paint of a window,
// which probe.cpp notes. A dialog showing one line of text (bare_dialog.cpp --text) is
// measured beside them for information.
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
    const Home empty(work.Path() / "empty"), full(work.Path() / "full"), other(work.Path() / "other");
    bench::WriteCatalogue(full.root / "data" / "orvandel" / "product.dat", 20000);
    const std::vector<std::string> desk{BENCH_ORVANDEL}, mainWindow{BENCH_REFERENCE_WINDOW},
        textDialog{BENCH_BARE_DIALOG, "--text"};
    // Once each before timing, so that all find the libraries in the page cache.
    ToWindow(desk, full);
    ToWindow(mainWindow, other);
    ToWindow(textDialog, other);

    const auto rounds = bench::Interleave({[&] { return ToWindow(desk, full); },
                                           [&] { return ToWindow(mainWindow, other); },
                                           [&] { return ToWindow(desk, empty); },
                                           [&] { return ToWindow(textDialog, other); }},
                                          options.pairs);
    const char* const reference = "a main window with four menus, twenty items, a status bar";
    bench::Report({"desk start-up to its window, 20,000 products", reference, "ms", 1.3},
                  bench::Seconds(rounds[0]), bench::Seconds(rounds[1]));
    bench::ReportPeaks("the desk", rounds[0]);
    bench::Report({"desk start-up, empty catalogue", reference, "ms", 1.2},
                  bench::Seconds(rounds[2]), bench::Seconds(rounds[1]));
    bench::ReportPeaks("the desk", rounds[2]);
    bench::ReportPeaks("the main window", rounds[1]);
    // Not a row of the goals: the desk against a dialog showing one line of text.
    bench::Report({"desk start-up, empty catalogue", "a Qt dialog showing one line of text", "ms", 0},
                  bench::Seconds(rounds[2]), bench::Seconds(rounds[3]));
    return 0;
}
