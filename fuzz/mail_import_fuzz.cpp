// Feeds arbitrary bytes through the mail import, as one saved message and as an mbox, and
// decodes whatever order files come out of it.
#include "email/decode_run.h"
#include "testsupport/recording_email_ui.h"
#include "email/line_reader.h"
#include "email/mail_import.h"
#include "shell/desk_settings.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;


std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One work folder per process, removed when the process ends.
const fs::path& WorkDir() {
    static const fs::path* dir = [] {
        std::string tmpl = (fs::temp_directory_path() / "mail-fuzz-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        auto* d = new fs::path(tmpl);
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(WorkDir(), ec);
        });
        return d;
    }();
    return *dir;
}

void ImportAndDecode(const fs::path& source, const std::string& bytes) {
    const fs::path& dir = WorkDir();
    const fs::path orders = dir / "orders";
    fs::remove_all(orders);
    fs::create_directories(orders);
    fs::remove(dir / orvandel::kImportRecordName);
    std::ofstream(source, std::ios::binary | std::ios::trunc) << bytes;

    orvandel::MailImport import(orders, dir / orvandel::kImportRecordName, "20270101");
    const auto run = import.Run({source});
    if (!run) std::abort();  // the orders folder is made above
    const orvandel::ImportReport& report = *run;
    // The mailbox is only read; every message is counted once.
    if (ReadAll(source) != bytes) std::abort();
    if (report.ordersImported + report.alreadyImported > report.messagesRead) std::abort();
    if (report.files.size() != report.ordersImported || !report.stoppedBy.empty()) std::abort();

    orvandel::DeskSettings settings;
    settings.Data = dir.string() + "/";
    testsupport::RecordingEmailUi ui;
    for (const fs::path& file : report.files) {
        // Order files in the orders folder, every line ended with CR LF, a marker inside.
        if (file.parent_path() != orders) std::abort();
        const std::string text = ReadAll(file);
        if (text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0) std::abort();
        orvandel::DecodeRun job(ui, settings, file.string(), false);
        if (!job.Decode()) std::abort();
        if (job.EmailFiles() != 1) std::abort();  // the desk finds the order in it
    }
    // A second import of the same mailbox brings nothing new.
    orvandel::MailImport again(orders, dir / orvandel::kImportRecordName, "20270101");
    const auto second = again.Run({source});
    if (!second || second->ordersImported != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    ImportAndDecode(WorkDir() / "message.eml", bytes);
    ImportAndDecode(WorkDir() / "Inbox", "From fuzz@example.net Tue Dec 22 12:00:00 2026\n" + bytes);
    return 0;
}
