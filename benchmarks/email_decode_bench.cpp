// Decoding a folder of 10,000 order files, against reading the same files with `cat`.
#include "bench_orders.h"
#include "email/email.h"
#include "shell/desk_settings.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kFiles = 10000;

class Folder {
public:
    Folder() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "email-bench-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        root_ = tmpl;
        std::filesystem::create_directories(Mail());
        std::filesystem::create_directories(Data());
    }
    ~Folder() {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    std::filesystem::path Mail() const { return root_ / "mail"; }
    std::filesystem::path Data() const { return root_ / "data"; }

    // Every order undecoded again, as the publisher saved them.
    void Reset() {
        if (forms_.empty())
            for (int i = 0; i < kFiles; ++i) forms_.push_back(bench::OrderForm(i));
        for (int i = 0; i < kFiles; ++i)
            std::ofstream(Mail() / ("order" + std::to_string(i) + ".txt"), std::ios::binary)
                << forms_[static_cast<size_t>(i)];
        std::filesystem::remove(Data() / "emaillog.txt");
    }

private:
    std::filesystem::path root_;
    std::vector<std::string> forms_;
};

Folder& Shared() {
    static Folder folder;
    return folder;
}

void BM_DecodeFolder(benchmark::State& state) {
    Folder& folder = Shared();
    orvandel::DeskSettings settings;
    settings.Data = folder.Data().string() + "/";
    bench::QuietUi ui;
    for (auto _ : state) {
        state.PauseTiming();
        folder.Reset();
        state.ResumeTiming();
        orvandel::TEmail job(ui, settings, folder.Mail().string(), true);
        job.Decode();
        if (job.FilesProcessed() != kFiles) state.SkipWithError("not every order was decoded");
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}

void BM_CatFolder(benchmark::State& state) {
    Folder& folder = Shared();
    folder.Reset();
    const std::string cmd = "find '" + folder.Mail().string() +
                            "' -name '*.txt' -exec cat {} + > /dev/null";
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("cat failed");
    state.SetItemsProcessed(state.iterations() * kFiles);
}

}  // namespace

BENCHMARK(BM_DecodeFolder)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CatFolder)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_MAIN();
