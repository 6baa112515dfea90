// Importing orders from mail: the messages of mbox files, Maildir folders and saved messages,
// each order among them written as one order file; a record keeps any from coming twice.
#include "email/mail_import.h"

#include "email/mail_message.h"
#include "platform/file_io.h"
#include "platform/hex.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>
#include <system_error>

namespace orvandel {
namespace fs = std::filesystem;
namespace {

// How often the progress is told, in messages.
constexpr std::size_t kProgressStep = 25;
// How far the record may fall behind the order files written. A crash loses no order (the
// order files reach the disk before the record names them, and the mailbox is left as it
// is), but those not yet recorded come once more on the next import. Each save syncs the
// whole file system, which on a busy disk takes tens of milliseconds: so a save every two
// seconds, not every so many orders, and one at the end.
constexpr auto kRecordInterval = std::chrono::seconds(2);

std::string ErrorText(int err) { return std::strerror(err); }
std::error_code Reason(int err) { return std::error_code(err, std::generic_category()); }

constexpr const char* kRecordWrite = "Cannot write";
constexpr const char* kRecordLost =
    ". The orders imported are in their folder, but the next import will not know them.";

// The largest message read: far beyond any order form, small enough that one message
// never takes the desk's memory. A larger one is reported, not read.
constexpr std::int64_t kMaxMessageSize = std::int64_t(64) << 20;
// The mailbox is read in pieces of this size, so memory stays flat whatever its length.
constexpr std::size_t kScanPiece = std::size_t(1) << 20;

// A mailbox or a saved message, open for reading by offset for the whole import. Nothing
// is mapped: a mail program that compacts the mailbox meanwhile makes reads come short,
// which is told, rather than a fault that ends the desk.
class SourceFile {
public:
    explicit SourceFile(fs::path path) : path_(std::move(path)) {
        // A FIFO among the chosen files is refused, not waited on.
        fd_ = platform::OpenRegularFile(path_, O_RDONLY, 0, &size_);
        if (!fd_) error_ = errno;
    }

    int Error() const { return error_; }
    std::int64_t Size() const { return size_; }
    const fs::path& Path() const { return path_; }
    int Fd() const { return fd_.Get(); }
    // Reads [offset, offset + length) whole; false when the file is shorter now.
    bool Read(std::int64_t offset, std::int64_t length, std::string& out) const {
        out.resize(static_cast<std::size_t>(length));
        return platform::PreadAll(fd_.Get(), offset, out.data(), out.size()) == out.size();
    }
    // The file changed under the import: the rest of it is not read.
    bool changed = false;

private:
    fs::path path_;
    platform::UniqueFd fd_;
    std::int64_t size_ = 0;
    int error_ = 0;
};

bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

// Where the messages of an mbox begin: at each line starting "From ", found reading the
// file piece by piece. Each message ends before the next such line.
std::vector<std::int64_t> FindFromLines(const SourceFile& box) {
    static constexpr std::string_view kFrom = "From ";
    std::vector<std::int64_t> starts;
    std::string piece(kScanPiece, '\0');
    std::int64_t position = 0, lineStart = 0;
    int matched = 0;   // bytes of "From " matched at the line's start; -1: the line is no start
    while (position < box.Size()) {
        const std::size_t n = platform::PreadAll(box.Fd(), position, piece.data(), piece.size());
        if (n == 0) break;
        std::size_t i = 0;
        while (i < n) {
            if (matched >= 0) {
                while (i < n && matched < int(kFrom.size()) && piece[i] == kFrom[std::size_t(matched)]) {
                    ++matched;
                    ++i;
                }
                if (matched == int(kFrom.size())) {
                    starts.push_back(lineStart);
                    matched = -1;
                } else if (i < n) {
                    matched = -1;
                }
                continue;
            }
            const void* lf = std::memchr(piece.data() + i, '\n', n - i);
            if (!lf) break;
            i = std::size_t(static_cast<const char*>(lf) - piece.data()) + 1;
            lineStart = position + std::int64_t(i);
            matched = 0;
        }
        position += std::int64_t(n);
    }
    return starts;
}

// Undoes the mailbox's escaping of body lines: ">From ", ">>From ", ... lose one ">".
std::string UnescapeFromLines(std::string_view message) {
    std::string out;
    out.reserve(message.size());
    size_t start = 0;
    while (start < message.size()) {
        size_t end = message.find('\n', start);
        end = end == std::string_view::npos ? message.size() : end + 1;
        const std::string_view line = message.substr(start, end - start);
        const size_t quotes = line.find_first_not_of('>');
        if (quotes > 0 && quotes != std::string_view::npos && StartsWith(line.substr(quotes), "From "))
            out.append(line.substr(1));
        else
            out.append(line);
        start = end;
    }
    return out;
}

bool ReadWholeFile(const fs::path& path, std::string& bytes, int& err) {
    std::int64_t size = 0;
    const platform::UniqueFd fd = platform::OpenRegularFile(path, O_RDONLY, 0, &size);
    if (!fd) {
        err = errno;
        return false;
    }
    if (size > kMaxMessageSize) {
        err = EFBIG;
        return false;
    }
    bytes.clear();
    if (!platform::ReadAll(fd.Get(), bytes)) {
        err = errno;
        return false;
    }
    return true;
}


}  // namespace

// One message to read: a piece of an mbox (from its "From " line to the next one), a
// saved message that is its source whole, or a file of its own.
struct MailImport::Message {
    std::shared_ptr<SourceFile> box;
    std::int64_t from = 0, end = 0;
    std::size_t number = 0;   // in the mbox, from 1; 0 for a source that is one message
    fs::path file;

    std::string Where() const {
        if (!box) return file.string();
        if (number == 0) return box->Path().string();
        return box->Path().string() + ", message " + std::to_string(number);
    }
};

MailImport::MailImport(fs::path ordersFolder, fs::path record, std::string today)
    : folder_(std::move(ordersFolder)), record_(std::move(record)), today_(std::move(today)) {}

std::string MailImport::RecordKey(const std::string& messageId, const std::string& orderText) {
    if (!messageId.empty()) return "id " + messageId;
    unsigned char hash[16];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(orderText.data()),
                       orderText.size(), nullptr, 0);
    return "text " + platform::ToHex(hash);
}

std::string MailImport::BaseName(const std::string& productCode, const std::string& date) {
    std::string code;
    for (char c : productCode) {
        if (code.size() == 32) break;
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                          (c >= '0' && c <= '9') || c == '-' || c == '_';
        code.push_back(keep ? c : '_');
    }
    if (code.empty()) code = "order";
    return code + "-" + date;
}

platform::Status MailImport::LoadRecord() {
    std::string bytes;
    int err = 0;
    if (!ReadWholeFile(record_, bytes, err)) {
        if (err == ENOENT) return {};
        return platform::Error{"Cannot read", record_, Reason(err)};
    }
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        std::string line = bytes.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) known_.insert(std::move(line));
        start = end + 1;
    }
    return {};
}

platform::Status MailImport::SaveRecord() {
    lastSave_ = std::chrono::steady_clock::now();
    if (newKeys_.empty()) return {};
    // The order files reach the disk before the record says they exist: one sync of their
    // file system for all of them, not one per file.
    if (const platform::UniqueFd dir = platform::OpenFd(folder_, O_RDONLY | O_DIRECTORY)) ::syncfs(dir.Get());
    std::string lines;
    for (const std::string& key : newKeys_) lines += key + "\r\n";
    platform::UniqueFd fd = platform::OpenRegularFile(record_, O_WRONLY | O_APPEND | O_CREAT, 0600);
    bool ok = fd && platform::WriteAll(fd.Get(), lines) && ::fsync(fd.Get()) == 0;
    int err = errno;
    if (fd && !fd.Close() && ok) {
        ok = false;
        err = errno;
    }
    newKeys_.clear();
    if (ok) return {};
    return platform::Error{kRecordWrite, record_, Reason(err)};
}

std::string MailImport::StopText(const platform::Error& error) const {
    const bool record = error.file == record_ && error.what == kRecordWrite;
    return error.Describe() + (record ? kRecordLost : "");
}

void MailImport::Plan(const fs::path& source, std::vector<Message>& messages,
                      ImportReport& report) {
    std::error_code ec;
    if (fs::is_directory(source, ec)) {
        // A Maildir: its messages are the files of "cur" and "new" ("tmp" holds deliveries
        // still being written). Names begin with the time of delivery, so they sort by it.
        if (!fs::is_directory(source / "cur", ec) || !fs::is_directory(source / "new", ec)) {
            report.unreadable.push_back({source.string(), "a folder, but no Maildir (no cur and new in it)"});
            return;
        }
        std::vector<fs::path> files;
        for (const char* sub : {"cur", "new"}) {
            for (fs::directory_iterator it(source / sub, ec), end; !ec && it != end; it.increment(ec))
                if (it->path().filename().string()[0] != '.') files.push_back(it->path());
            if (ec) {
                report.unreadable.push_back({(source / sub).string(), "cannot be read (" + ec.message() + ")"});
                ec.clear();
            }
        }
        std::sort(files.begin(), files.end(),
                  [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });
        for (fs::path& f : files) messages.push_back({nullptr, 0, 0, 0, std::move(f)});
        return;
    }
    auto box = std::make_shared<SourceFile>(source);
    if (box->Error() != 0) {
        report.unreadable.push_back({source.string(), "cannot be read (" + ErrorText(box->Error()) + ")"});
        return;
    }
    std::vector<std::int64_t> starts = FindFromLines(*box);
    if (starts.empty() || starts[0] != 0) {
        // A single saved message (.eml).
        messages.push_back({box, 0, box->Size(), 0, {}});
        return;
    }
    for (size_t i = 0; i < starts.size(); ++i) {
        const std::int64_t end = i + 1 < starts.size() ? starts[i + 1] : box->Size();
        messages.push_back({box, starts[i], end, i + 1, {}});
    }
}

// The message's bytes as a mail program reads them: for an mbox's, without its "From "
// line, the empty line that parts it from the next, and the escaping of body lines.
// False, with the reason, when it cannot be read.
bool MailImport::ReadMessage(const Message& message, std::string& bytes, std::string& reason) {
    if (!message.box) {
        int err = 0;
        if (ReadWholeFile(message.file, bytes, err)) return true;
        reason = err == EFBIG ? "too large to hold an order" : "cannot be read (" + ErrorText(err) + ")";
        return false;
    }
    SourceFile& box = *message.box;
    if (message.end - message.from > kMaxMessageSize) {
        reason = "too large to hold an order";
        return false;
    }
    // A mailbox rewritten since it was split no longer has this message where it was:
    // it begins and ends on a "From " line still, or the file is shorter.
    std::string next;
    if (!box.Read(message.from, message.end - message.from, bytes) ||
        (message.number > 0 && !StartsWith(bytes, "From ")) ||
        (message.end < box.Size() && (!box.Read(message.end, 5, next) || next != "From "))) {
        box.changed = true;
        return false;
    }
    if (message.number == 0) return true;
    const size_t body = bytes.find('\n');
    bytes.erase(0, body == std::string::npos ? bytes.size() : body + 1);
    if (std::string_view(bytes).ends_with("\r\n\r\n")) bytes.resize(bytes.size() - 2);
    else if (std::string_view(bytes).ends_with("\n\n")) bytes.resize(bytes.size() - 1);
    if (bytes.find(">From ") != std::string::npos) bytes = UnescapeFromLines(bytes);
    return true;
}

platform::Result<fs::path> MailImport::WriteOrderFile(const std::string& base, const std::string& text) {
    unsigned& number = nextNumber_[base];
    for (;;) {
        const std::string name =
            base + (number < 2 ? std::string() : "-" + std::to_string(number)) + ".txt";
        number = number < 2 ? 2 : number + 1;
        if (names_.count(name)) continue;
        const fs::path path = folder_ / name;
        // Created exclusively: an order file of that name, even one made meanwhile, stays.
        platform::UniqueFd fd = platform::OpenFd(path, O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (!fd && errno == EEXIST) {
            names_.insert(name);
            continue;
        }
        if (!fd) return platform::Error::FromErrno("Cannot create", path);
        const bool ok = platform::WriteAll(fd.Get(), text);
        const int err = errno;
        if (!fd.Close() || !ok) {
            ::unlink(path.c_str());  // no half order file stays behind
            return platform::Error{"Cannot write", path, Reason(ok ? errno : err)};
        }
        names_.insert(name);
        return path;
    }
}

platform::Status MailImport::ImportOne(MailReader& reader, const Message& message, ImportReport& report) {
    if (message.box && message.box->changed) return {};
    std::string bytes, reason;
    if (!ReadMessage(message, bytes, reason)) {
        if (message.box && message.box->changed) {
            report.unreadable.push_back({message.box->Path().string(),
                                         "the mailbox changed while it was read; the rest of it was not read"});
            return {};
        }
        report.unreadable.push_back({message.Where(), reason});
        return {};
    }
    return ImportBytes(reader, bytes, message.Where(), report);
}

platform::Status MailImport::ImportBytes(MailReader& reader, std::string_view bytes, const std::string& where,
                             ImportReport& report) {
    ++report.messagesRead;
    const MailOrder order = reader.Read(bytes);
    if (!order.hasOrder) {
        (order.unreadable ? report.unreadable : report.withoutOrder)
            .push_back({where, order.reason, order.date, order.from, order.subject});
        return {};
    }
    std::string key = RecordKey(order.messageId, order.orderText);
    if (known_.count(key)) {
        ++report.alreadyImported;
        return {};
    }
    const std::string date = order.dateStamp.empty() ? today_ : order.dateStamp;
    auto written = WriteOrderFile(BaseName(order.productCode, date), order.text);
    if (!written) return written.GetError();
    report.files.push_back(std::move(written).Value());
    ++report.ordersImported;
    known_.insert(key);
    newKeys_.push_back(std::move(key));
    if (std::chrono::steady_clock::now() - lastSave_ >= kRecordInterval) return SaveRecord();
    return {};
}

MailImport::~MailImport() = default;

platform::Status MailImport::Begin() {
    std::error_code ec;
    if (!fs::is_directory(folder_, ec))
        return platform::Error{"The orders folder " + folder_.string() + " does not exist.", {}, {}};
    if (::access(folder_.c_str(), W_OK | X_OK) != 0)
        return platform::Error::FromErrno("Cannot write to the orders folder", folder_);
    known_.clear();
    newKeys_.clear();
    names_.clear();
    nextNumber_.clear();
    lastSave_ = std::chrono::steady_clock::now();
    if (auto loaded = LoadRecord(); !loaded) return loaded;
    for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec))
        names_.insert(it->path().filename().string());
    return {};
}

platform::Status MailImport::Import(std::string_view message, const std::string& where, ImportReport& report) {
    if (!reader_) reader_ = std::make_unique<MailReader>();
    return ImportBytes(*reader_, message, where, report);
}

platform::Result<ImportReport> MailImport::Run(const std::vector<fs::path>& sources, ImportProgress* progress) {
    if (auto begun = Begin(); !begun) return begun.GetError();
    ImportReport report;
    std::vector<Message> messages;
    MailReader reader;
    // The record is brought up to date on every way out, an unforeseen exception included,
    // so the next import writes no order a second time.
    struct SaveOnExit {
        MailImport& import;
        bool armed = true;
        ~SaveOnExit() {
            if (armed) (void)import.SaveRecord();
        }
    } saveOnExit{*this};
    for (const fs::path& source : sources) Plan(source, messages, report);
    bool stopped = false;
    for (size_t i = 0; i < messages.size(); ++i) {
        if (progress && i % kProgressStep == 0 && !progress->Progress(i, messages.size())) {
            report.cancelled = true;
            break;
        }
        // A file that cannot be written ends the import; what it wrote so far is recorded.
        if (auto imported = ImportOne(reader, messages[i], report); !imported) {
            report.stoppedBy = StopText(imported.GetError());
            stopped = true;
            break;
        }
    }
    if (progress && !report.cancelled && !stopped) progress->Progress(messages.size(), messages.size());
    saveOnExit.armed = false;
    if (auto saved = SaveRecord(); !saved)
        report.stoppedBy += (report.stoppedBy.empty() ? "" : "\n") + StopText(saved.GetError());
    return report;
}

fs::path MailProgramFolder(const fs::path& home) {
    for (const char* usual : {".thunderbird", "Mail", ".local/share/evolution/mail"}) {
        std::error_code ec;
        if (fs::is_directory(home / usual, ec)) return home / usual;
    }
    return home;
}

}  // namespace orvandel
