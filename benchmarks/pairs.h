#pragma once
// Side-by-side measurement: a program and its reference run in turns (A B A B ...) in the
// same run, so that the machine's drift and noise fall on both alike; a row then reports
// each side's median, the median of the per-pair ratios and their spread.
#include <functional>
#include <string>
#include <vector>

namespace bench {

// One pass of one side: its time and, for a whole process, its peak resident set.
struct Sample {
    double seconds = 0;
    long peakKiB = -1;  // -1: not a process of its own
};

// What a run was asked for on its command line.
struct Options {
    int pairs = 11;
    bool large = false;          // the 1 GB install rows
    std::string dir;             // the working folder's parent; empty: the temp folder
    // Reads "--pairs N", "--large" and "--dir DIR"; anything else is left in argv for others.
    // BENCH_PAIRS in the environment sets the default number of pairs.
    static Options Parse(int& argc, char** argv);
};

// Runs every side once per round, in the order given, for `rounds` rounds; `between`, when
// set, runs after each pass outside the timing (to put a fixture back as it was).
// Returns the samples per side. A pass that fails ends the program with a message.
std::vector<std::vector<Sample>> Interleave(const std::vector<std::function<Sample()>>& sides,
                                            int rounds,
                                            const std::function<void(std::size_t side)>& between = {});

// What a row of the table measures and the goal for its ratio (now / reference <= goal).
struct Row {
    std::string work;       // "GUI install of 2,000 files of 100 KiB"
    std::string reference;  // "tar -xf of the same tree"
    std::string unit;       // "s", "ms" or "MiB"
    double goal = 1;  // 0: a row for information, with no goal
};

// The values of one side: times, or peaks in MiB.
std::vector<double> Seconds(const std::vector<Sample>& side);
std::vector<double> PeakMiB(const std::vector<Sample>& side);

// Prints the row for people, then one line "ROW\t..." that benchmarks/run-all.sh gathers
// into the table. Returns whether the goal was met.
bool Report(const Row& row, const std::vector<double>& now, const std::vector<double>& reference);

// Prints each side's median peak memory, for the rows that run whole processes.
void ReportPeaks(const std::string& what, const std::vector<Sample>& side);

double Median(std::vector<double> values);

}  // namespace bench
