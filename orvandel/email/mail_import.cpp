// Importing orders from mail: the messages of mbox files, Maildir folders and saved messages,
// each order among them written as one order file; a record keeps any from coming twice.
#include "email/mail_import.h"

#include "email/mail_message.h"
#include "platform/file_io.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>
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

// A whole file, read-only and mapped into memory; the file is never written.
class MappedFile {
public:
    explicit MappedFile(const fs::path& path) {
        // A FIFO among the chosen files is refused, not waited on.
        const platform::UniqueFd fd = platform::OpenRegularFile(path, O_RDONLY);
        struct stat st {};
        if (!fd || ::fstat(fd.Get(), &st) != 0) {
            error_ = errno;
        } else if (st.st_size > 0) {
            void* p = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd.Get(), 0);
            if (p == MAP_FAILED) {
                error_ = errno;
            } else {
                data_ = static_cast<const char*>(p);
                size_ = static_cast<size_t>(st.st_size);
            }
        }
    }
    ~MappedFile() {
        if (data_) ::munmap(const_cast<char*>(data_), size_);
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    int Error() const { return error_; }
    std::string_view Bytes() const { return {data_ ? data_ : "", size_}; }

private:
    const char* data_ = nullptr;
    size_t size_ = 0;
    int error_ = 0;
};

bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

// The messages of an mbox: each begins after a line starting "From " and ends before the
// next such line, less the empty line that the mailbox puts between two messages.
std::vector<std::string_view> SplitMbox(std::string_view box) {
    std::vector<size_t> starts;
    if (StartsWith(box, "From ")) starts.push_back(0);
    for (size_t at = 0; (at = box.find("\nFrom ", at)) != std::string_view::npos; ++at)
        starts.push_back(at + 1);
    std::vector<std::string_view> messages;
    for (size_t i = 0; i < starts.size(); ++i) {
        const size_t end = i + 1 < starts.size() ? starts[i + 1] : box.size();
        size_t begin = box.find('\n', starts[i]);
        begin = begin == std::string_view::npos || begin >= end ? end : begin + 1;
        std::string_view message = box.substr(begin, end - begin);
        if (message.ends_with("\r\n\r\n")) message.remove_suffix(2);
        else if (message.ends_with("\n\n")) message.remove_suffix(1);
        messages.push_back(message);
    }
    return messages;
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
    MappedFile file(path);
    if ((err = file.Error()) != 0) return false;
    bytes.assign(file.Bytes());
    return true;
}

std::string ToHex(const unsigned char* bytes, size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        out.push_back(digits[bytes[i] >> 4]);
        out.push_back(digits[bytes[i] & 15]);
    }
    return out;
}

}  // namespace

// One message to read: a piece of a mapped mbox, or a file of its own.
struct MailImport::Message {
    std::shared_ptr<MappedFile> box;
    std::string_view bytes;
    fs::path file;
    std::string where;
};

MailImport::MailImport(fs::path ordersFolder, fs::path record, std::string today)
    : folder_(std::move(ordersFolder)), record_(std::move(record)), today_(std::move(today)) {}

std::string MailImport::RecordKey(const std::string& messageId, const std::string& orderText) {
    if (!messageId.empty()) return "id " + messageId;
    unsigned char hash[16];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(orderText.data()),
                       orderText.size(), nullptr, 0);
    return "text " + ToHex(hash, sizeof hash);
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

void MailImport::LoadRecord() {
    std::string bytes;
    int err = 0;
    if (!ReadWholeFile(record_, bytes, err)) {
        if (err == ENOENT) return;
        throw std::runtime_error("Cannot read " + record_.string() + ": " + ErrorText(err));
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
}

std::string MailImport::SaveRecord() {
    lastSave_ = std::chrono::steady_clock::now();
    if (newKeys_.empty()) return {};
    // The order files reach the disk before the record says they exist: one sync of their
    // file system for all of them, not one per file.
    if (const platform::UniqueFd dir = platform::OpenFd(folder_, O_RDONLY | O_DIRECTORY)) ::syncfs(dir.Get());
    std::string lines;
    for (const std::string& key : newKeys_) lines += key + "\r\n";
    platform::UniqueFd fd = platform::OpenFd(record_, O_WRONLY | O_APPEND | O_CREAT, 0600);
    bool ok = fd && platform::WriteAll(fd.Get(), lines) && ::fsync(fd.Get()) == 0;
    int err = errno;
    if (fd && !fd.Close() && ok) {
        ok = false;
        err = errno;
    }
    newKeys_.clear();
    if (ok) return {};
    return "Cannot write " + record_.string() + ": " + ErrorText(err) +
           ". The orders imported are in their folder, but the next import will not know them.";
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
        for (fs::path& f : files) messages.push_back({nullptr, {}, f, f.string()});
        return;
    }
    auto box = std::make_shared<MappedFile>(source);
    if (box->Error() != 0) {
        report.unreadable.push_back({source.string(), "cannot be read (" + ErrorText(box->Error()) + ")"});
        return;
    }
    if (!StartsWith(box->Bytes(), "From ")) {
        // A single saved message (.eml).
        messages.push_back({box, box->Bytes(), {}, source.string()});
        return;
    }
    const auto parts = SplitMbox(box->Bytes());
    for (size_t i = 0; i < parts.size(); ++i)
        messages.push_back({box, parts[i], {}, source.string() + ", message " + std::to_string(i + 1)});
}

fs::path MailImport::WriteOrderFile(const std::string& base, const std::string& text) {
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
        if (!fd) throw std::runtime_error("Cannot create " + path.string() + ": " + ErrorText(errno));
        const bool ok = platform::WriteAll(fd.Get(), text);
        const int err = errno;
        if (!fd.Close() || !ok) {
            ::unlink(path.c_str());  // no half order file stays behind
            throw std::runtime_error("Cannot write " + path.string() + ": " + ErrorText(ok ? errno : err));
        }
        names_.insert(name);
        return path;
    }
}

void MailImport::ImportOne(MailReader& reader, const Message& message, ImportReport& report) {
    std::string bytes;
    std::string_view view = message.bytes;
    if (!message.box) {
        int err = 0;
        if (!ReadWholeFile(message.file, bytes, err)) {
            report.unreadable.push_back({message.where, "cannot be read (" + ErrorText(err) + ")"});
            return;
        }
        view = bytes;
    } else if (view.find(">From ") != std::string_view::npos) {
        bytes = UnescapeFromLines(view);
        view = bytes;
    }
    ImportBytes(reader, view, message.where, report);
}

void MailImport::ImportBytes(MailReader& reader, std::string_view view, const std::string& from,
                             ImportReport& report) {
    ++report.messagesRead;
    const MailOrder order = reader.Read(view);
    if (!order.hasOrder) {
        std::string where = from;
        if (!order.subject.empty()) where += " (\"" + order.subject + "\")";
        report.unreadable.push_back({where, order.reason});
        return;
    }
    std::string key = RecordKey(order.messageId, order.orderText);
    if (known_.count(key)) {
        ++report.alreadyImported;
        return;
    }
    const std::string date = order.dateStamp.empty() ? today_ : order.dateStamp;
    report.files.push_back(WriteOrderFile(BaseName(order.productCode, date), order.text));
    ++report.ordersImported;
    known_.insert(key);
    newKeys_.push_back(std::move(key));
    if (std::chrono::steady_clock::now() - lastSave_ >= kRecordInterval) {
        if (std::string error = SaveRecord(); !error.empty()) throw std::runtime_error(error);
    }
}

MailImport::~MailImport() = default;

void MailImport::Begin() {
    std::error_code ec;
    if (!fs::is_directory(folder_, ec))
        throw std::runtime_error("The orders folder " + folder_.string() + " does not exist.");
    if (::access(folder_.c_str(), W_OK | X_OK) != 0)
        throw std::runtime_error("Cannot write to the orders folder " + folder_.string() + ": " +
                                 ErrorText(errno));
    known_.clear();
    newKeys_.clear();
    names_.clear();
    nextNumber_.clear();
    lastSave_ = std::chrono::steady_clock::now();
    LoadRecord();
    for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec))
        names_.insert(it->path().filename().string());
}

void MailImport::Import(std::string_view message, const std::string& where, ImportReport& report) {
    if (!reader_) reader_ = std::make_unique<MailReader>();
    ImportBytes(*reader_, message, where, report);
}

ImportReport MailImport::Run(const std::vector<fs::path>& sources, ImportProgress* progress) {
    Begin();
    ImportReport report;
    std::vector<Message> messages;
    for (const fs::path& source : sources) Plan(source, messages, report);
    MailReader reader;
    try {
        for (size_t i = 0; i < messages.size(); ++i) {
            if (progress && i % kProgressStep == 0 && !progress->Progress(i, messages.size())) {
                report.cancelled = true;
                break;
            }
            ImportOne(reader, messages[i], report);
        }
        if (progress && !report.cancelled) progress->Progress(messages.size(), messages.size());
    } catch (const std::exception& e) {
        // A file that cannot be written ends the import; what it wrote so far is recorded.
        report.stoppedBy = e.what();
    }
    if (std::string error = SaveRecord(); !error.empty())
        report.stoppedBy += (report.stoppedBy.empty() ? "" : "\n") + error;
    return report;
}

}  // namespace orvandel
