// Load + Sort of 20,000 products (a row for each sort key), against reading the same file
// and ordering it with std::sort, in turns in one run; then Google Benchmark's timings of
// Add and Update in a catalogue of that size.
//   prod_file_bench [--pairs N] [--dir DIR] [--benchmark_... flags]
#include "catalogue/prod_file.h"
#include "testsupport/recording_desk_ui.h"
#include "catalogue_fixture.h"
#include "pairs.h"
#include "process.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <filesystem>
#include <fstream>
#include <memory>

namespace fs = std::filesystem;

namespace {

constexpr int kProducts = 20000;
constexpr int kLoadsPerSample = 5;

// A load or a change that did not do its work: the figures would be of something else.
void Check(const platform::Status& done) {
    if (!done) bench::Fail(done.GetError().Describe());
}
void Check(const platform::Result<orvandel::Change>& done) {
    if (!done) bench::Fail(done.GetError().Describe());
    if (*done != orvandel::Change::kMade) bench::Fail("the change was refused");
}

template <class Work>
bench::Sample Timed(Work work) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kLoadsPerSample; ++i) work();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return {took.count() / kLoadsPerSample};
}

// The plain way: the file read whole, its in-use records decoded as the desk holds them,
// then std::sort on the same key.
std::size_t LoadAndStdSort(const fs::path& path, std::uint16_t sort) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes(fs::file_size(path), '\0');
    in.read(bytes.data(), std::streamsize(bytes.size()));
    std::vector<orvandel::ProductRecord> items;
    for (std::size_t at = 0; at + orvandel::ProductRecord::kSize <= bytes.size();
         at += orvandel::ProductRecord::kSize) {
        if (orvandel::ProductRecord::IsFreeSlot(bytes.data() + at)) continue;
        items.push_back(orvandel::ProductRecord::Decode(bytes.data() + at));
        items.back().Price = orvandel::WidenPrice(items.back().Price);
    }
    const auto key = [sort](const orvandel::ProductRecord& r) -> const std::string& {
        return sort == 0 ? r.Code : sort == 1 ? r.Name : r.Price;
    };
    std::sort(items.begin(), items.end(), [&](const auto& a, const auto& b) {
        return orvandel::KeyGreater(key(b), key(a));
    });
    return items.size();
}

void LoadAndSortRows(const bench::Options& options, const fs::path& path) {
    testsupport::RecordingDeskUi ui;
    const char* const keys[] = {"code", "name", "price"};
    for (std::uint16_t sort = 0; sort < 3; ++sort) {
        orvandel::DeskSettings settings;
        settings.Sort = sort;
        orvandel::TProdFile file(path.string(), settings, ui);
        std::size_t plain = 0;
        const auto rounds = bench::Interleave(
            {[&] { return Timed([&] { Check(file.Load()); }); },
             [&] { return Timed([&] { plain = LoadAndStdSort(path, sort); }); }},
            options.pairs);
        if (file.Count() != plain) bench::Fail("the two loads read different catalogues");
        bench::Report({std::string("Load + Sort of 20,000 products, by ") + keys[sort],
                       "load + std::sort", "ms", 1.1},
                      bench::Seconds(rounds[0]), bench::Seconds(rounds[1]));
    }
}

// The input that made the earlier shell sort quadratic (alternating high and low keys at a
// power-of-two count) against random keys of the same count.
void SortPatternRow(const bench::Options& options, const fs::path& dir) {
    constexpr int kCount = 65536;
    const fs::path alternating = dir / "alternating" / "product.dat", random = dir / "random" / "product.dat";
    bench::WriteCatalogue(alternating, kCount, bench::CodeOrder::Alternating);
    bench::WriteCatalogue(random, kCount, bench::CodeOrder::Random);
    testsupport::RecordingDeskUi ui;
    orvandel::DeskSettings settings;
    settings.Sort = 0;
    orvandel::TProdFile bad(alternating.string(), settings, ui), good(random.string(), settings, ui);
    const auto rounds = bench::Interleave({[&] { return Timed([&] { Check(bad.Load()); }); },
                                           [&] { return Timed([&] { Check(good.Load()); }); }},
                                          options.pairs);
    bench::Report({"Load + Sort by code of 65,536 products, alternating high and low codes",
                   "the same, random codes", "ms", 2.0},
                  bench::Seconds(rounds[0]), bench::Seconds(rounds[1]));
}

// The catalogue the changing benchmarks work on, made once, and the record they change.
struct Catalogue {
    fs::path path;
    testsupport::RecordingDeskUi ui;
    orvandel::DeskSettings settings;
    std::unique_ptr<orvandel::TProdFile> file;
    orvandel::ProductRecord record;

    explicit Catalogue(const fs::path& p) : path(p) {
        bench::WriteCatalogue(path, kProducts);
        file = std::make_unique<orvandel::TProdFile>(path.string(), settings, ui);
        record.Code = "NEW01";
        record.Name = "New product";
        record.Price = "9.95";
        record.Place = kProducts;  // where Add puts it: after the last record
    }
};
Catalogue* changing = nullptr;

void BM_Add(benchmark::State& state) {
    for (auto _ : state) {
        Check(changing->file->Add(changing->record));  // no free slot: appended after a full scan
        state.PauseTiming();
        fs::resize_file(changing->path, std::uintmax_t{kProducts} * orvandel::ProductRecord::kSize);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Add)->Unit(benchmark::kMillisecond);

void BM_AddIntoFreeSlot(benchmark::State& state) {
    // The last slot is free: a full scan, then the record journalled and written in place.
    // The record is on file from an earlier run of this benchmark, or added now.
    Check(changing->file->Refresh());
    if (!changing->file->HasCode(changing->record.Code)) Check(changing->file->Add(changing->record));
    for (auto _ : state) {
        state.PauseTiming();
        Check(changing->file->Remove(changing->record));
        state.ResumeTiming();
        Check(changing->file->Add(changing->record));
    }
}
BENCHMARK(BM_AddIntoFreeSlot)->Unit(benchmark::kMillisecond);

void BM_UpdateLast(benchmark::State& state) {
    for (auto _ : state) Check(changing->file->Update(changing->record));
}
BENCHMARK(BM_UpdateLast)->Unit(benchmark::kMillisecond);

}  // namespace

// An Add, an Edit and a Remove in a catalogue of a million products, each as the catalogue
// window makes it (the change, Items kept in step); the median of `pairs` of each.
void MillionChangesRows(const bench::Options& options, const fs::path& path) {
    bench::WriteCatalogue(path, 1000000);
    testsupport::RecordingDeskUi ui;
    orvandel::DeskSettings settings;
    settings.Sort = 1;
    orvandel::TProdFile file(path.string(), settings, ui);
    const auto median = [&](const char* what, const std::function<void(int)>& change) {
        std::vector<double> ms;
        for (int i = 0; i < options.pairs; ++i) {
            const auto start = std::chrono::steady_clock::now();
            change(i);
            ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        const double m = bench::Median(ms);
        std::printf("%s in a catalogue of 1,000,000 products: %.1f ms (goal under 50 ms: %s)\n", what, m,
                    m < 50 ? "met" : "NOT met");
    };
    median("Add", [&](int i) {
        orvandel::ProductRecord r;
        r.Code = "NEW" + std::to_string(i);
        r.Name = "New product " + std::to_string(i);
        r.Price = "9.95";
        Check(file.Add(r));
    });
    median("Edit", [&](int i) {
        orvandel::ProductRecord r = file.Items(std::size_t(i) * 1000);
        r.Name = "Edited " + std::to_string(i);
        Check(file.Update(r));
    });
    median("Remove", [&](int i) {
        Check(file.Remove(file.Items(std::size_t(i) * 1000)));
    });
}

int main(int argc, char** argv) {
    const bench::Options options = bench::Options::Parse(argc, argv);
    benchmark::Initialize(&argc, argv);
    bench::WorkDir work(options, "prod-file-bench");
    const fs::path loaded = work.Path() / "load" / "product.dat";
    bench::WriteCatalogue(loaded, kProducts);
    LoadAndSortRows(options, loaded);
    SortPatternRow(options, work.Path() / "pattern");
    if (options.large) MillionChangesRows(options, work.Path() / "million" / "product.dat");

    Catalogue catalogue(work.Path() / "change" / "product.dat");
    changing = &catalogue;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
