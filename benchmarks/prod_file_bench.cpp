// Load + Sort of a large catalogue, and Add into it.
#include "catalogue/prod_file.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

namespace {

struct SilentUi : orvandel::DeskUi {
    void Message(const std::string&) override {}
    void ErrorBox(const std::string&) override {}
};

std::filesystem::path MakeCatalogue(int records) {
    const auto dir = std::filesystem::temp_directory_path() / "prod-bench";
    std::filesystem::create_directories(dir);
    const auto path = dir / "product.dat";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::mt19937 rng(42);
    for (int i = 0; i < records; ++i) {
        orvandel::ProductRecord r;
        r.Code = "C" + std::to_string(rng() % 1000000);
        r.Name = "Product " + std::to_string(rng() % 100000);
        r.Price = std::to_string(rng() % 1000) + "." + std::to_string(10 + rng() % 90);
        r.Description = "A description of some length\r\nwith two lines";
        const auto b = r.Encode();
        out.write(b.data(), b.size());
    }
    return path;
}

void BM_LoadAndSort(benchmark::State& state) {
    const auto path = MakeCatalogue(static_cast<int>(state.range(0)));
    SilentUi ui;
    orvandel::DeskSettings settings;
    settings.Sort = static_cast<std::uint16_t>(state.range(1));
    orvandel::TProdFile file(path.string(), settings, ui);
    for (auto _ : state) {
        file.Load();
        benchmark::DoNotOptimize(file.Count());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LoadAndSort)->Args({20000, 0})->Args({20000, 1})->Args({20000, 2})->Unit(benchmark::kMillisecond);

// The record the changing benchmarks add, update and remove.
orvandel::ProductRecord NewProduct() {
    orvandel::ProductRecord r;
    r.Code = "NEW01";
    r.Name = "New product";
    r.Price = "9.95";
    return r;
}

void BM_Add(benchmark::State& state) {
    const auto path = MakeCatalogue(static_cast<int>(state.range(0)));
    SilentUi ui;
    orvandel::DeskSettings settings;
    orvandel::TProdFile file(path.string(), settings, ui);
    const orvandel::ProductRecord r = NewProduct();
    for (auto _ : state) {
        file.Add(r);      // no free slot: appended after a full scan
        state.PauseTiming();
        std::filesystem::resize_file(path, static_cast<std::uintmax_t>(state.range(0)) * 1092);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Add)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_AddIntoFreeSlot(benchmark::State& state) {
    // The last slot is free: a full scan, then the record journalled and written in place.
    const auto path = MakeCatalogue(static_cast<int>(state.range(0)));
    SilentUi ui;
    orvandel::DeskSettings settings;
    orvandel::TProdFile file(path.string(), settings, ui);
    const orvandel::ProductRecord r = NewProduct();
    file.Add(r);
    for (auto _ : state) {
        state.PauseTiming();
        file.Remove(r);
        state.ResumeTiming();
        file.Add(r);
    }
}
BENCHMARK(BM_AddIntoFreeSlot)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_UpdateLast(benchmark::State& state) {
    const auto path = MakeCatalogue(static_cast<int>(state.range(0)));
    SilentUi ui;
    orvandel::DeskSettings settings;
    orvandel::TProdFile file(path.string(), settings, ui);
    const orvandel::ProductRecord r = NewProduct();
    file.Add(r);
    for (auto _ : state) file.Update(r);
}
BENCHMARK(BM_UpdateLast)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
