// Feeds arbitrary bytes as an order file through the desk's scan, decode, print and reply.
#include "email/email.h"
#include "quiet_email_ui.h"
#include "shell/desk_settings.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

using fuzzsupport::QuietUi;

struct NullPrinter : orvandel::LinePrinter {
    bool Open() override { return true; }
    void PrintLine(const std::string& line) override {
        if (line.size() > 6 + orvandel::LineReader::kLineCapacity) std::abort();
    }
    void Close() override {}
};

std::string ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::filesystem::path& p, const uint8_t* data, size_t size) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// One work folder per process, removed when the process ends. It is never destroyed itself,
// so the exit handler still finds it.
const std::filesystem::path& WorkDir() {
    static const std::filesystem::path* dir = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "email-fuzz-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        auto* d = new std::filesystem::path(tmpl);
        std::ofstream(*d / "boilerplate.txt", std::ios::binary) << "Thank you.\r\n";
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(WorkDir(), ec);
        });
        return d;
    }();
    return *dir;
}

// What a decode keeps of an order: all of it, but for a last line without its line end that
// is, or begins, a decoded line and lies within the last kilobyte.
std::string_view KeptOfOrder(std::string_view order) {
    constexpr std::string_view kDecoded = "<CCLR> Decoded ";
    if (order.empty() || order.back() == '\n') return order;
    const std::size_t from = order.size() > 1024 ? order.size() - 1024 : 0;
    const std::size_t newline = order.find_last_of('\n');
    if (from > 0 && (newline == std::string_view::npos || newline < from)) return order;
    const std::size_t start = newline == std::string_view::npos ? 0 : newline + 1;
    const std::string_view last = order.substr(start);
    const bool partial = last.starts_with(kDecoded) || kDecoded.starts_with(last);
    return partial ? order.substr(0, start) : order;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto& dir = WorkDir();
    const auto order = dir / "order.txt";
    WriteAll(order, data, size);
    std::filesystem::remove(dir / "emaillog.txt");

    orvandel::DeskSettings settings;
    settings.Data = dir.string() + "/";
    settings.email = (dir / "boilerplate.txt").string();
    QuietUi ui;
    const std::string before(reinterpret_cast<const char*>(data), size);

    orvandel::DecodeRun decode(ui, settings, order.string(), false);
    decode.Decode();
    // Decoding only ever appends to the order, after cutting off a last line that a
    // killed run may have left of a decoded line.
    const std::string after = ReadAll(order);
    if (after.compare(0, KeptOfOrder(before).size(), KeptOfOrder(before)) != 0) std::abort();
    if (decode.CardNumber().size() > 20 || decode.CardExpiration().size() > 6) std::abort();
    NullPrinter printer;
    decode.PrintDecoded(printer);

    orvandel::ReplyRun reply(ui, settings, order.string(), false);
    if (reply.GatherFiles()) reply.ReplyAll();
    if (reply.FilesProcessed() > 1 || reply.EmailFiles() > 1) std::abort();
    return 0;
}
