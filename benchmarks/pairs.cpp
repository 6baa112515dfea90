/*
 * Times programs against references by running them in alternating rounds, then turns the samples
 * into printed rows. Parse fixes the number of rounds, Interleave fills one sample list per side,
 * and Seconds or PeakMiB extracts the values that Report compares. Index i in each list comes from
 * round i, so the lists must keep their order until the ratios are taken. Progress goes to stderr,
 * which leaves stdout to the results.
 */
#include "pairs.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace bench {

Options Options::Parse(int& argc, char** argv) {
    Options o;
    if (const char* env = std::getenv("BENCH_PAIRS")) o.pairs = std::atoi(env);
    // Unrecognised arguments are packed towards the front from index 1, keeping argv[0]; argc then
    // shrinks to match. A final --pairs or --dir without a value is also kept this way.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--pairs" && i + 1 < argc) {
            o.pairs = std::atoi(argv[++i]);
        } else if (arg == "--large") {
            o.large = true;
        } else if (arg == "--dir" && i + 1 < argc) {
            o.dir = argv[++i];
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    // atoi yields 0 for text that is not a number, so this also rejects such input, whether it
    // came from the environment or the command line.
    if (o.pairs < 1) {
        std::fprintf(stderr, "--pairs wants a number of 1 or more\n");
        std::exit(2);
    }
    return o;
}

std::vector<std::vector<Sample>> Interleave(const std::vector<std::function<Sample()>>& sides,
                                            int rounds,
                                            const std::function<void(std::size_t)>& between) {
    std::vector<std::vector<Sample>> samples(sides.size());
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t s = 0; s < sides.size(); ++s) {
            samples[s].push_back(sides[s]());
            // The side's index lets the callback reset only what that side changed. It also runs
            // after the last pass.
            if (between) between(s);
        }
        std::fprintf(stderr, "\r  pair %d of %d", round + 1, rounds);
    }
    std::fprintf(stderr, "\n");
    return samples;
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    // With 11 values this picks index 5; with 10 it averages indexes 4 and 5.
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

namespace {

// The value at fraction q of the sorted values, interpolated between neighbours.
double Quantile(std::vector<double> values, double q) {
    std::sort(values.begin(), values.end());
    // For 11 values and q = 0.25, at is 2.5, so the result lies halfway between indexes 2 and 3.
    const double at = q * double(values.size() - 1);
    const auto lo = std::size_t(at);
    // Stops at the last index, so a single value is its own neighbour.
    const std::size_t hi = std::min(lo + 1, values.size() - 1);
    return values[lo] + (values[hi] - values[lo]) * (at - double(lo));
}

std::string Format(double value, const std::string& unit) {
    char text[64];
    // Times arrive in seconds even for "ms": 0.0123 prints as 12.3 ms.
    if (unit == "ms")
        std::snprintf(text, sizeof text, "%.1f ms", value * 1e3);
    else if (unit == "MiB")
        std::snprintf(text, sizeof text, "%.1f MiB", value);
    else
        std::snprintf(text, sizeof text, "%.3f s", value);
    return text;
}

}  // namespace

std::vector<double> Seconds(const std::vector<Sample>& side) {
    std::vector<double> out;
    for (const Sample& s : side) out.push_back(s.seconds);
    return out;
}

std::vector<double> PeakMiB(const std::vector<Sample>& side) {
    std::vector<double> out;
    for (const Sample& s : side) out.push_back(double(s.peakKiB) / 1024);
    return out;
}

bool Report(const Row& row, const std::vector<double>& now, const std::vector<double>& reference) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < now.size() && i < reference.size(); ++i)
        ratios.push_back(reference[i] > 0 ? now[i] / reference[i] : 0);
    // The median of the ratios can differ from the ratio of the two medians printed beside it.
    const double ratio = Median(ratios);
    const double lo = *std::min_element(ratios.begin(), ratios.end());
    const double hi = *std::max_element(ratios.begin(), ratios.end());
    const double q1 = Quantile(ratios, 0.25), q3 = Quantile(ratios, 0.75);
    // Such a row counts as met in the return value, but prints "-" in the goal and verdict
    // columns.
    const bool informative = row.goal <= 0;
    const bool met = informative || ratio <= row.goal;
    const std::string nowText = Format(Median(now), row.unit);
    const std::string refText = Format(Median(reference), row.unit);
    char limit[32] = "-";
    if (!informative) std::snprintf(limit, sizeof limit, "<= %.2f", row.goal);
    const std::string goalText = informative ? "for information" : std::string("goal ") + limit;
    std::printf("%s\n  now %s | %s %s | ratio %.2f (min-max %.2f-%.2f, IQR %.2f-%.2f, %zu pairs)"
                " | %s%s\n",
                row.work.c_str(), nowText.c_str(), row.reference.c_str(), refText.c_str(), ratio,
                lo, hi, q1, q3, ratios.size(), goalText.c_str(), informative ? "" : (met ? " | met" : " | NOT met"));
    std::printf("ROW\t%s\t%s\t%s %s\t%.2f (%.2f-%.2f)\t%s\t%s\n", row.work.c_str(),
                nowText.c_str(), row.reference.c_str(), refText.c_str(), ratio, lo, hi,
                limit, informative ? "-" : (met ? "yes" : "no"));
    std::fflush(stdout);
    return met;
}

void ReportPeaks(const std::string& what, const std::vector<Sample>& side) {
    std::printf("  peak memory of %s: median %.1f MiB\n", what.c_str(), Median(PeakMiB(side)));
}

}  // namespace bench
