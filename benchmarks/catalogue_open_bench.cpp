// File > Products... to the catalogue's grid painted, at 20,000, 200,000 and 1,000,000
// products, against a main window showing the same product.dat in a table through a plain
// model (reference_window.cpp --table), timed from its spawn to its table's first paint.
// The desk is timed from the menu item's press (probe.cpp, BENCH_PROBE=products) to the
// first paint of the catalogue's grid.
//   catalogue_open_bench [--pairs N] [--dir DIR] [--large]   (--large adds 1,000,000)
#include "catalogue_fixture.h"
#include "pairs.h"
#include "process.h"

#include <string>

namespace fs = std::filesystem;

namespace {

bench::Sample Probed(const std::vector<std::string>& command, const fs::path& home,
                     const char* mode, const char* from) {
    const fs::path probe = home / "probe.txt";
    fs::remove(probe);
    std::vector<std::string> env = bench::IsolatedHome(home);
    env.insert(env.end(), {"QT_QPA_PLATFORM=offscreen", "LD_PRELOAD=" BENCH_PROBE_LIB,
                           std::string("BENCH_PROBE=") + mode, "BENCH_PROBE_OUT=" + probe.string()});
    bench::Run launch(command, env);
    launch.stderrTo = home / "program.log";
    const bench::Finished run = bench::SpawnOk(launch);
    std::int64_t start = run.startNs;
    for (const bench::ProbeLine& line : bench::ReadProbe(probe)) {
        if (from && line.event == from) start = line.ns;
        if (line.event == "window") return {double(line.ns - start) / 1e9, run.sample.peakKiB};
    }
    bench::Fail(command.front() + " painted no table");
}

}  // namespace

int main(int argc, char** argv) {
    const bench::Options options = bench::Options::Parse(argc, argv);
    bench::WorkDir work(options, "catalogue-open-bench");
    std::vector<int> sizes{20000, 200000};
    if (options.large) sizes.push_back(1000000);
    for (const int size : sizes) {
        const fs::path home = work.Path() / std::to_string(size);
        const fs::path catalogue = home / "config" / "orvandel" / "product.dat";
        bench::WriteCatalogue(catalogue, size);
        const std::vector<std::string> desk{BENCH_ORVANDEL},
            table{BENCH_REFERENCE_WINDOW, "--table", catalogue.string()};
        Probed(desk, home, "products", "click");
        Probed(table, home, "table", nullptr);
        const auto rounds = bench::Interleave({[&] { return Probed(desk, home, "products", "click"); },
                                               [&] { return Probed(table, home, "table", nullptr); }},
                                              options.pairs);
        const std::string products = size == 1000000 ? "1,000,000" : size == 200000 ? "200,000" : "20,000";
        bench::Report({"File > Products... to the catalogue painted, " + products + " products",
                       "a main window's table of the same product.dat, spawn to first paint", "s", 1.2},
                      bench::Seconds(rounds[0]), bench::Seconds(rounds[1]));
        bench::ReportPeaks("the desk", rounds[0]);
        bench::ReportPeaks("the reference", rounds[1]);
    }
    return 0;
}
