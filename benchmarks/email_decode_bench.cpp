// Decoding a folder of 10,000 order files through the desk's e-mail job, against `cat` of the
// same files. The files are written once; after each decode they are cut back to their
// length before it (the job only appends) and the log removed, so no file is made again.
//   email_decode_bench [--pairs N] [--dir DIR]
#include "bench_orders.h"
#include "email/decode_run.h"
#include "pairs.h"
#include "process.h"
#include "shell/desk_settings.h"
#include "testsupport/recording_email_ui.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 10000;

class Orders {
public:
    explicit Orders(const fs::path& root) : mail_(root / "mail"), data_(root / "data") {
        fs::create_directories(mail_);
        fs::create_directories(data_);
        for (int i = 0; i < kFiles; ++i) {
            names_.push_back("order" + std::to_string(i) + ".txt");
            const std::string form = bench::OrderForm(i);
            bench::WriteFile(mail_ / names_.back(), form);
            sizes_.push_back(form.size());
        }
    }

    bench::Sample Decode() {
        orvandel::DeskSettings settings;
        settings.Data = data_.string() + "/";
        testsupport::RecordingEmailUi ui;
        const auto start = std::chrono::steady_clock::now();
        orvandel::DecodeRun job(ui, settings, mail_.string(), true);
        if (const platform::Status decoded = job.Decode(); !decoded)
            bench::Fail(decoded.GetError().Describe());
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        // A decode that showed a message did not do the work measured.
        if (!ui.messages.empty()) bench::Fail(ui.messages.front());
        if (!ui.errors.empty()) bench::Fail(ui.errors.front());
        if (job.FilesProcessed() != kFiles) bench::Fail("not every order was decoded");
        return {took.count()};
    }

    bench::Sample Cat() const {
        std::vector<std::string> argv = {"cat"};
        argv.insert(argv.end(), names_.begin(), names_.end());
        return bench::SpawnOk({argv, {}, mail_}).sample;
    }

    // Every order undecoded again, and no log.
    void Undecode() {
        for (std::size_t i = 0; i < names_.size(); ++i) fs::resize_file(mail_ / names_[i], sizes_[i]);
        fs::remove(data_ / "emaillog.txt");
    }

private:
    fs::path mail_, data_;
    std::vector<std::string> names_;
    std::vector<std::uintmax_t> sizes_;
};

}  // namespace

int main(int argc, char** argv) {
    const bench::Options options = bench::Options::Parse(argc, argv);
    bench::WorkDir work(options, "email-decode-bench");
    Orders orders(work.Path());
    const auto rounds = bench::Interleave({[&] { return orders.Decode(); }, [&] { return orders.Cat(); }},
                                          options.pairs, [&](std::size_t side) {
                                              if (side == 0) orders.Undecode();
                                          });
    bench::Report({"decode 10,000 order files through the desk's e-mail job", "cat of the same files",
                   "s", 1.0},
                  bench::Seconds(rounds[0]), bench::Seconds(rounds[1]));
    return 0;
}
