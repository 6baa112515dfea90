// Feeds arbitrary bytes as an order file through the desk's scan, decode, print and reply.
#include "email/email.h"
#include "quiet_email_ui.h"
#include "shell/desk_settings.h"

#include <algorithm>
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

// What a decode keeps in front of what it adds: the order as a reader sees it (up to the
// first Ctrl+Z), but for a last line without its line end, which it may complete or, when it
// is cut off its decoded line, write whole.
std::string_view KeptInFront(std::string_view order) {
    const std::string_view view = order.substr(0, std::min(order.find('\x1A'), order.size()));
    if (view.empty() || view.back() == '\n') return view;
    const std::size_t end = view.back() == '\r' ? view.size() - 1 : view.size();
    const std::size_t lineEnd = view.substr(0, end).find_last_of("\r\n");
    return view.substr(0, lineEnd == std::string_view::npos ? 0 : lineEnd + 1);
}

// What it keeps behind: the Ctrl+Z that ends the order and everything after it, last.
std::string_view KeptBehind(std::string_view order) {
    return order.substr(std::min(order.find('\x1A'), order.size()));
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
    // Decoding only ever adds to the order, where a reader's view of it ends: before a
    // Ctrl+Z, completing a last line without its line end.
    const std::string after = ReadAll(order);
    if (after.size() < before.size()) std::abort();
    if (!after.starts_with(KeptInFront(before)) || !after.ends_with(KeptBehind(before))) std::abort();
    if (decode.CardNumber().size() > 31 || decode.CardExpiration().size() > 7) std::abort();
    NullPrinter printer;
    decode.PrintDecoded(printer);

    orvandel::ReplyRun reply(ui, settings, order.string(), false);
    if (reply.GatherFiles()) reply.ReplyAll();
    if (reply.FilesProcessed() > 1 || reply.EmailFiles() > 1) std::abort();
    return 0;
}
