// Importing a mailbox of 10,000 order messages, against `cat` reading the same mailbox four
// times; prints the ratio of the two at the end (below 1: the import is the faster).
#include "bench_orders.h"
#include "email/mail_import.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace {

constexpr int kMessages = 10000;
namespace fs = std::filesystem;

class Mailbox {
public:
    Mailbox() {
        std::string tmpl = (fs::temp_directory_path() / "import-bench-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        root_ = tmpl;
        // Orders as customers send them: pasted plain, quoted-printable, and attached.
        std::vector<std::string> messages;
        for (int i = 0; i < kMessages; ++i) {
            const std::string form = bench::OrderForm(i);
            const std::string id = "Message-ID: <" + std::to_string(i) + "@bench.example>";
            const std::vector<std::string> head = {"From: Customer " + std::to_string(i) + " <c@bench.example>",
                                                   "Date: Tue, 22 Dec 2026 12:00:00 +0000",
                                                   "Subject: Order", id, "MIME-Version: 1.0"};
            auto with = [&](std::vector<std::string> extra) {
                auto h = head;
                h.insert(h.end(), extra.begin(), extra.end());
                return h;
            };
            if (i % 3 == 0)
                messages.push_back(bench::Message(
                    with({"Content-Type: text/plain; charset=us-ascii"}), bench::HardWrapped(form, 72)));
            else if (i % 3 == 1)
                messages.push_back(bench::Message(
                    with({"Content-Type: text/plain; charset=utf-8",
                          "Content-Transfer-Encoding: quoted-printable"}),
                    bench::QuotedPrintable(form)));
            else
                messages.push_back(bench::Message(
                    with({"Content-Type: multipart/mixed; boundary=\"b\""}),
                    "--b\r\nContent-Type: text/plain\r\n\r\nAttached.\r\n--b\r\n"
                    "Content-Type: text/plain; name=\"ORDER.TXT\"\r\nContent-Disposition: attachment; "
                    "filename=\"ORDER.TXT\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                        bench::Base64(form) + "--b--\r\n"));
        }
        std::ofstream(Box(), std::ios::binary) << bench::Mbox(messages);
    }
    ~Mailbox() {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    fs::path Box() const { return root_ / "Inbox"; }
    fs::path Orders() const { return root_ / "orders"; }
    fs::path Record() const { return root_ / "emailimport.txt"; }
    // No order imported yet.
    void Reset() {
        fs::remove_all(Orders());
        fs::create_directories(Orders());
        fs::remove(Record());
    }

private:
    fs::path root_;
};

Mailbox& Shared() {
    static Mailbox box;
    return box;
}

void BM_ImportMbox(benchmark::State& state) {
    Mailbox& box = Shared();
    for (auto _ : state) {
        state.PauseTiming();
        box.Reset();
        state.ResumeTiming();
        orvandel::MailImport import(box.Orders(), box.Record(), "20270101");
        const auto report = import.Run({box.Box()});
        if (report.ordersImported != kMessages) state.SkipWithError("not every order was imported");
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
}

void BM_CatMboxFourTimes(benchmark::State& state) {
    Mailbox& box = Shared();
    const std::string once = "cat '" + box.Box().string() + "' > /dev/null";
    const std::string cmd = once + " && " + once + " && " + once + " && " + once;
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("cat failed");
}

// Keeps each benchmark's time per iteration, to print the ratio after the run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

BENCHMARK(BM_ImportMbox)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CatMboxFourTimes)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto import = reporter.times.find("BM_ImportMbox/iterations:5");
    const auto cat = reporter.times.find("BM_CatMboxFourTimes/iterations:5");
    if (import != reporter.times.end() && cat != reporter.times.end() && cat->second > 0)
        std::printf("import / (cat x 4) = %.2f\n", import->second / cat->second);
    benchmark::Shutdown();
    return 0;
}
