// Installing a large product (about 200 MB in 2,000 files) against `tar -xf` of the same tree
// from an uncompressed tar, with and without the payload checksum that the installer verifies, both in a child process so that each one's peak memory can be
// told: the counter "peak_rss_kib" is the child's maximum resident set.
#include "shell/infile.h"
#include "shell/install.h"
#include "shell/payload_checksum.h"
#include "shell/payload_layout.h"

#include "platform/dos_time.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <tuple>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kFolders = 20;

struct QuietUi : unlocker::InstallUi {
    void Message(const std::string& text, const std::string&, unlocker::BoxIcon, bool) override {
        std::fprintf(stderr, "install: %s\n", text.c_str());
    }
    bool AskYesNo(const std::string&, const std::string&) override { return false; }
    std::optional<fs::path> ChooseSaveFile(const std::string&) override { return std::nullopt; }
    void OpenProgress() override {}
    void ShowProgress(std::uint64_t, std::uint64_t) override {}
    void CloseProgress() override {}
};

// The product as a folder tree, as a tar and as an unlocker, made once per size.
struct Fixture {
    fs::path root, tree, tar, unlocker;
};

const Fixture& MakeFixture(int files, int fileSize, bool checksum = false) {
    static std::map<std::tuple<int, int, bool>, Fixture> made;
    Fixture& f = made[{files, fileSize, checksum}];
    if (!f.root.empty()) return f;
    f.root = fs::temp_directory_path() / ("install-bench-" + std::to_string(files) + "-" +
                                          std::to_string(fileSize) + (checksum ? "-sum" : ""));
    fs::remove_all(f.root);
    fs::create_directories(f.root);
    f.tree = f.root / "tree";
    f.tar = f.root / "product.tar";
    f.unlocker = f.root / "unlocker";

    std::ofstream out(f.unlocker, std::ios::binary);
    out << "\x7f" "ELF stand-in image";
    const std::uint64_t image = std::uint64_t(out.tellp());
    std::uint64_t payload = 0;
    const std::int64_t sumAt = checksum ? std::int64_t(unlocker::kHeaderSize) + 1 + 4 + 8 : -1;
    unlocker::PayloadHasher hasher(sumAt);
    const auto put = [&](const char* bytes, std::size_t n) {
        out.write(bytes, std::streamsize(n));
        hasher.Update(bytes, n);
        payload += n;
    };
    unlocker::TPayloadHeader h;
    h.installSize = std::uint32_t(std::uint64_t(files) * std::uint64_t(fileSize));
    h.textSize = 1;
    const std::string extra = checksum ? unlocker::EncodeExtraBlock({{"SUM1", std::string(16, '\0')}}) : "";
    h.extraSize = std::int32_t(extra.size());
    h.productName.Set("Bench");
    char header[unlocker::kHeaderSize];
    h.Encode(header);
    put(header, sizeof header);
    put("", 1);
    put(extra.data(), extra.size());

    std::string data(std::size_t(fileSize), '\0');
    const std::uint32_t stamp = platform::ToDosTimeStamp(std::time(nullptr));
    const int perFolder = files / kFolders;
    int written = 0;
    for (int d = 0; d < kFolders; ++d) {
        const std::string folder = "d" + std::to_string(100 + d);
        fs::create_directories(f.tree / folder);
        unlocker::TItemRecord r;
        r.kind = 1;
        r.moreItems = 1;
        r.name.Set("\\" + folder);
        r.timeStamp = stamp;
        char rec[unlocker::kItemRecordSize];
        r.Encode(rec);
        put(rec, sizeof rec);
        for (int i = 0; i < perFolder; ++i, ++written) {
            for (std::size_t k = 0; k < data.size(); ++k) data[k] = char((k * 131 + std::size_t(written)) & 0xFF);
            const std::string name = folder + "\\f" + std::to_string(1000 + i) + ".dat";
            const fs::path file = f.tree / folder / ("f" + std::to_string(1000 + i) + ".dat");
            std::ofstream(file, std::ios::binary).write(data.data(), std::streamsize(data.size()));
            unlocker::TItemRecord item;
            item.moreItems = written + 1 < perFolder * kFolders ? 1 : 0;
            item.name.Set(name);
            item.size = std::uint32_t(data.size());
            item.timeStamp = stamp;
            item.Encode(rec);
            put(rec, sizeof rec);
            put(data.data(), data.size());
        }
    }
    char trailer[unlocker::kTrailerSize];
    unlocker::PutU32(trailer, std::uint32_t(payload + unlocker::kTrailerSize));
    out.write(trailer, sizeof trailer);
    if (checksum) {
        const unlocker::PayloadChecksum sum = hasher.Digest();
        out.seekp(std::streamoff(image + std::uint64_t(sumAt)));
        out.write(reinterpret_cast<const char*>(sum.data()), std::streamsize(sum.size()));
    }
    out.close();
    const std::string tar = "tar -cf '" + f.tar.string() + "' -C '" + f.tree.string() + "' .";
    if (std::system(tar.c_str()) != 0) std::abort();
    return f;
}

// Runs `body` in a child process; returns the wall time and the child's peak memory.
template <class Body>
std::pair<double, long> InChild(Body body) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(body() ? 0 : 1);
    int status = 0;
    rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {-1, 0};
    return {seconds, usage.ru_maxrss};
}

fs::path FreshTarget(const Fixture& f) {
    const fs::path target = f.root / "target";
    fs::remove_all(target);
    fs::create_directories(target);
    ::sync();
    return target;
}

void Report(benchmark::State& state, const Fixture& f, double seconds, long peak) {
    if (seconds < 0) {
        state.SkipWithError("the child failed");
        return;
    }
    state.SetIterationTime(seconds);
    state.counters["peak_rss_kib"] = double(peak);
    state.counters["product_mib"] = double(fs::file_size(f.tar)) / (1 << 20);
}

void BM_InstallProduct(benchmark::State& state) {
    const Fixture& f = MakeFixture(int(state.range(0)), int(state.range(1)), state.range(2) != 0);
    for (auto _ : state) {
        const fs::path target = FreshTarget(f);
        const auto [seconds, peak] = InChild([&] {
            if (::chdir(target.c_str()) != 0) return false;
            unlocker::TInfile reader(f.unlocker.string(), 8192);
            reader.Open();
            QuietUi ui;
            unlocker::InstallSystem system;
            return unlocker::InstallProduct(reader, ui, system).success;
        });
        Report(state, f, seconds, peak);
    }
}

void BM_TarExtract(benchmark::State& state) {
    const Fixture& f = MakeFixture(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        const fs::path target = FreshTarget(f);
        const auto [seconds, peak] = InChild([&] {
            ::execlp("tar", "tar", "-xf", f.tar.c_str(), "-C", target.c_str(), nullptr);
            return false;
        });
        Report(state, f, seconds, peak);
    }
}

// The checksum's own work over a product's bytes, in the installer's 2048-byte pieces.
void BM_PayloadChecksum(benchmark::State& state) {
    const std::string data(std::size_t(state.range(0)) << 20, '\x5a');
    for (auto _ : state) {
        unlocker::PayloadHasher hasher(100);
        for (std::size_t at = 0; at < data.size(); at += std::size_t(state.range(1)))
            hasher.Update(data.data() + at, std::size_t(state.range(1)));
        benchmark::DoNotOptimize(hasher.Digest());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(data.size()));
}

}  // namespace

BENCHMARK(BM_PayloadChecksum)->Args({196, 2048})->Args({196, 65536})->Unit(benchmark::kMillisecond);

// 2,000 files of 100 KiB (about 205 MB), and a tenth of that to show that the installer's
// memory does not grow with the product.
// The third argument: 1 with the checksum, which costs under 5% of the installation.
BENCHMARK(BM_InstallProduct)->Args({2000, 102400, 0})->Args({2000, 102400, 1})
    ->Args({2000, 10240, 0})->Args({2000, 10240, 1})->UseManualTime()
    ->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TarExtract)->Args({2000, 102400})->Args({2000, 10240})->UseManualTime()
    ->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
