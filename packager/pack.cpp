#include "pack.h"

#include "payload/payload_report.h"

#include "payload/item_name.h"
#include "payload/logo.h"
#include "payload/payload_checksum.h"

#include "platform/atomic_file.h"
#include "platform/cp1252.h"
#include "platform/dos_time.h"
#include "platform/file_io.h"
#include "platform/utf8.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

namespace packager {
using payload::CheckUnlocker;
using payload::LogoSummary;
namespace fs = std::filesystem;
namespace {

// UTF-8 to Windows-1252, refusing what the character set cannot hold.
std::string ToPayloadText(const std::string& field, const std::string& utf8) {
    if (const auto chars = platform::DecodeUtf8(utf8); !chars)
        throw PackError(field + ": " + chars.GetError().what);
    const std::string bytes = platform::Utf8ToCp1252(utf8);
    if (platform::Cp1252ToUtf8(bytes) != utf8)
        throw PackError(field + ": holds characters outside Windows-1252");
    return bytes;
}

template <std::size_t Width>
void SetField(payload::TextField<Width>& field, const char* name, const std::string& utf8) {
    const std::string bytes = ToPayloadText(name, utf8);
    if (!field.Set(bytes))
        throw PackError(std::string(name) + ": longer than " + std::to_string(Width - 1) +
                        " characters");
}

bool IsShortName(const std::string& name) {
    static const std::string allowed = "!#$%&'()-@^_`{}~";
    const auto part = [](const std::string& s, std::size_t max) {
        return !s.empty() && s.size() <= max && std::all_of(s.begin(), s.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) ||
                   allowed.find(c) != std::string::npos;
        });
    };
    const auto dot = name.find('.');
    if (dot == std::string::npos) return part(name, 8);
    return part(name.substr(0, dot), 8) && part(name.substr(dot + 1), 3);
}

// A folder, a FIFO or a device named as the file is refused as unreadable, never waited on.
std::string ReadWhole(const fs::path& path, const char* field) {
    platform::Result<std::string> bytes = platform::ReadSmallFile(path);
    if (!bytes)
        throw PackError(std::string(field) + ": " + path.string() + ": cannot be read: " +
                        ReadFailure(bytes.GetError().reason));
    return std::move(bytes).Value();
}

std::string PayloadText(const fs::path& path, std::ostream& warnings) {
    std::string utf8 = ReadWhole(path, "description");
    // Editors that mark UTF-8 with a byte-order mark put it first; it is no character.
    if (utf8.rfind("\xEF\xBB\xBF", 0) == 0) utf8.erase(0, 3);
    if (utf8.find('\0') != std::string::npos)
        throw PackError("description: " + path.string() + ": holds a NUL byte");
    // Lines end with CR LF in the payload, whatever the file used.
    std::string lines;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if (utf8[i] == '\r') continue;
        if (utf8[i] == '\n') lines += '\r';
        lines += utf8[i];
    }
    std::string text = ToPayloadText("description", lines);
    text += '\0';
    if (text.size() > std::size_t(payload::kBlankMaxTextSize))
        throw PackError("description: " + std::to_string(text.size()) +
                        " bytes with its end mark, more than " +
                        std::to_string(payload::kBlankMaxTextSize));
    if (text.size() > std::size_t(payload::kDemoMaxTextSize))
        warnings << "warning: description: " << text.size() << " bytes with its end mark; only "
                 << "an unlocker built for texts over " << payload::kDemoMaxTextSize
                 << " bytes (unlocker-blank) shows it\n";
    return text;
}

// The payload's name for an entry below the items folder. Only a name the unlocker installs
// as this entry is packed.
std::string ItemName(const fs::path& relative, bool folder) {
    std::string name = folder ? "\\" : "";
    bool first = true;
    for (const auto& part : relative) {
        const std::string s = part.string();
        // The unlocker would read it as a folder separator.
        if (s.find('\\') != std::string::npos)
            throw PackError("items: " + relative.string() + ": a name holds a backslash");
        if (!first) name += '\\';
        name += ToPayloadText("items: " + relative.string(), s);
        first = false;
    }
    if (const auto refused = payload::CheckItemName(name))
        throw PackError("items: " + relative.string() + ": " + *refused);
    return name;
}

void AddEntry(const fs::path& root, const fs::path& path, const ItemClock& clock,
              std::vector<PackItem>& items);

void AddFolderContents(const fs::path& root, const fs::path& folder, const ItemClock& clock,
                       std::vector<PackItem>& items) {
    std::vector<fs::path> entries;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(it->path());
    if (ec) throw PackError("items: " + folder.string() + ": " + ec.message());
    std::sort(entries.begin(), entries.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });
    for (const auto& e : entries) AddEntry(root, e, clock, items);
}

void AddEntry(const fs::path& root, const fs::path& path, const ItemClock& clock,
              std::vector<PackItem>& items) {
    const fs::path relative = path.lexically_relative(root);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        throw PackError("items: " + relative.string() + ": " + std::strerror(errno));
    PackItem item;
    item.source = path;
    item.timeStamp = clock.Stamp(st.st_mtime);
    if (S_ISDIR(st.st_mode)) {
        item.folder = true;
        item.name = ItemName(relative, true);
        items.push_back(item);
        AddFolderContents(root, path, clock, items);
        return;
    }
    if (!S_ISREG(st.st_mode))
        throw PackError("items: " + relative.string() + ": not a plain file or folder");
    if (std::uint64_t(st.st_size) > 0xFFFFFFFFull)
        throw PackError("items: " + relative.string() + ": larger than 4 GiB");
    item.name = ItemName(relative, false);
    item.size = static_cast<std::uint32_t>(st.st_size);
    items.push_back(item);
}

}  // namespace

ItemClock ItemClock::FromEnvironment() {
    ItemClock clock;
    const char* value = std::getenv("SOURCE_DATE_EPOCH");
    if (!value || !*value) return clock;
    long long seconds = 0;
    const char* end = value + std::strlen(value);
    const auto [stop, ec] = std::from_chars(value, end, seconds);
    if (ec != std::errc() || stop != end || seconds < 0)
        throw PackError(std::string("SOURCE_DATE_EPOCH: ") + value +
                        ": is not a number of seconds since 1970");
    clock.epoch = static_cast<std::time_t>(seconds);
    return clock;
}

std::uint32_t ItemClock::Stamp(std::time_t modified) const {
    if (!epoch) return platform::ToDosTimeStamp(modified);
    return platform::ToDosTimeStampUtc(std::min(modified, *epoch));
}

std::vector<PackItem> CollectItems(const fs::path& folder, const std::string& mainItem) {
    if (!fs::is_directory(folder)) throw PackError("items: " + folder.string() + ": is no folder");
    if (fs::is_empty(folder)) throw PackError("items: " + folder.string() + ": holds no item");
    const fs::path main = folder / mainItem;
    if (mainItem.find('/') != std::string::npos || mainItem == "." || mainItem == ".." ||
        !fs::exists(fs::symlink_status(main)))
        throw PackError("main_item: " + mainItem + ": is not an entry of " + folder.string());
    const ItemClock clock = ItemClock::FromEnvironment();
    std::vector<PackItem> items;
    AddEntry(folder, main, clock, items);
    std::vector<fs::path> others;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename() != mainItem) others.push_back(e.path());
    std::sort(others.begin(), others.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });
    for (const auto& e : others) AddEntry(folder, e, clock, items);
    return items;
}

PayloadParts PreparePayload(const ProductFile& product, std::ostream& warnings,
                            const LogoReader& readLogo) {
    PayloadParts parts;
    payload::TPayloadHeader& h = parts.header;
    SetField(h.publisherName, "publisher_name", product.publisherName);
    SetField(h.voicePhone, "voice_phone", product.voicePhone);
    SetField(h.faxPhone, "fax_phone", product.faxPhone);
    SetField(h.emailAddress, "email_address", product.emailAddress);
    SetField(h.productCode, "product_code", product.productCode);
    SetField(h.productName, "product_name", product.productName);
    if (!std::all_of(product.priceText.begin(), product.priceText.end(),
                     [](char c) { return (c >= '0' && c <= '9') || c == '.' || c == ' '; }))
        throw PackError("price: only digits, a decimal point and spaces");
    SetField(h.priceText, "price", product.priceText);
    // Told, not refused: a publisher may well mean to give the product away.
    if (payload::IsFreePrice(product.priceText))
        warnings << "note: price: \"" << product.priceText
                 << "\" is free to the unlocker: the product is ordered for free, with no card\n";
    if (!product.folderName.empty() && !IsShortName(product.folderName))
        throw PackError("folder_name: " + product.folderName + ": is not an 8.3 name");
    SetField(h.folderName, "folder_name", product.folderName);
    std::vector<payload::ExtraEntry> extra;
    if (product.cardPublicKey) {
        // Sealed card numbers need no key text, and none may travel in the unlocker beside
        // the public key: anyone holding the unlocker could read it.
        if (!product.cardKey.empty())
            throw PackError("card_key: leave it out when card_public_key is given; only the "
                            "public key travels in the unlocker");
        extra.push_back({std::string(payload::kCardPublicKeyTag),
                         std::string(product.cardPublicKey->begin(), product.cardPublicKey->end())});
    } else {
        SetField(h.cardKey, "card_key",
                 product.cardKey.empty() ? std::string(payload::kDefaultCardKey) : product.cardKey);
    }
    // The checksum's place, filled in once the payload has been written.
    extra.push_back({std::string(payload::kChecksumTag),
                     std::string(sizeof(payload::PayloadChecksum), '\0')});
    parts.extra = payload::EncodeExtraBlock(extra);
    h.MarkChecksum();
    h.extraSize = static_cast<std::int32_t>(parts.extra.size());
    h.cardFlags = product.cardFlags;
    h.orderMethods = product.orderMethods;
    h.runOption = product.runOption;

    parts.text = PayloadText(product.description, warnings);
    h.textSize = static_cast<std::int32_t>(parts.text.size());

    if (!product.logo.empty()) {
        const std::string file = ReadWhole(product.logo, "logo");
        const auto logo = payload::ParseLogo(file);
        if (logo && logo->info.biSize == payload::kBitmapInfoHeaderSize &&
            payload::GetU32(file.data() + 10) ==
                payload::kBitmapFileHeaderSize + payload::kBitmapInfoHeaderSize + 4 * logo->colours.size() &&
            logo->Width() <= payload::kLogoBox && logo->Rows() <= payload::kLogoBox) {
            parts.logo = file;
            parts.logoSummary = LogoSummary(*logo) + ", as given";
        } else {
            if (!readLogo) throw PackError("logo: " + product.logo.string() + ": not a bitmap the unlocker reads");
            const LogoBlock converted = readLogo(product.logo);
            parts.logo = converted.bitmap;
            const auto check = payload::ParseLogo(parts.logo);
            if (!check) throw PackError("logo: " + product.logo.string() + ": cannot be converted");
            parts.logoSummary = LogoSummary(*check) + ", converted";
        }
        if (parts.logo.size() > 0x7FFFFFFF) throw PackError("logo: " + product.logo.string() + ": too large");
    }
    h.logoSize = static_cast<std::int32_t>(parts.logo.size());

    parts.items = CollectItems(product.items, product.mainItem);
    std::uint64_t installSize = 0;
    for (const auto& item : parts.items) installSize += item.size;
    if (installSize > 0xFFFFFFFFull) throw PackError("items: more than 4 GiB in all");
    h.installSize = static_cast<std::uint32_t>(installSize);
    return parts;
}

namespace {

// Where the unlocker's bytes go.
class Sink {
public:
    virtual ~Sink() = default;
    virtual void Put(std::string_view bytes) = 0;
};

// The output file: beside its final place, renamed over it when complete, and every failure
// a PackError naming the file.
class FileSink : public Sink {
public:
    explicit FileSink(const fs::path& target) : file_(target, 0755) { Check(file_.Open()); }
    void Put(std::string_view bytes) override { Check(file_.Write(bytes)); }
    void WriteAt(std::uint64_t offset, std::string_view bytes) {
        Check(file_.WriteAt(static_cast<std::int64_t>(offset), bytes));
    }
    void Commit() { Check(file_.Commit()); }
    const platform::AtomicFileWriter& File() const { return file_; }

private:
    void Check(const platform::Status& done) const {
        if (done) return;
        using Step = platform::AtomicFileWriter::Step;
        const Step step = file_.FailedStep();
        const char* what = step == Step::Create                                ? "cannot be created"
                           : step == Step::Rename || step == Step::SyncFolder ? "cannot be replaced"
                                                                               : "cannot be written";
        const platform::Error& error = done.GetError();
        throw PackError(error.file.string() + ": " + what + ": " + error.reason.message());
    }
    platform::AtomicFileWriter file_;
};

// Standard output, a pipe most often: written in order, never sought.
class StreamSink : public Sink {
public:
    explicit StreamSink(int fd) : fd_(fd) {}
    void Put(std::string_view bytes) override {
        if (!platform::WriteAll(fd_, bytes))
            throw PackError(std::string("standard output: cannot be written: ") +
                            std::strerror(errno));
    }

private:
    int fd_;
};

// Nothing kept: the first pass that works out the checksum of an unlocker written in order.
class DiscardSink : public Sink {
public:
    void Put(std::string_view) override {}
};

// The unfinished output file is removed when the packer is stopped by a signal (the next
// pack would remove it as well, but nobody may pack there again).
class PartialFileGuard {
public:
    explicit PartialFileGuard(const platform::AtomicFileWriter& file) {
        const std::string& name = file.TemporaryName();
        if (name.size() >= sizeof name_) return;
        std::memcpy(name_, name.c_str(), name.size() + 1);
        folder_ = file.FolderFd();
        struct sigaction action {};
        action.sa_handler = &PartialFileGuard::OnSignal;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < std::size(kSignals); ++i)
            ::sigaction(kSignals[i], &action, &previous_[i]);
    }
    ~PartialFileGuard() {
        if (folder_ < 0) return;
        for (std::size_t i = 0; i < std::size(kSignals); ++i)
            ::sigaction(kSignals[i], &previous_[i], nullptr);
        folder_ = -1;
    }
    PartialFileGuard(const PartialFileGuard&) = delete;
    PartialFileGuard& operator=(const PartialFileGuard&) = delete;

private:
    static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
    static void OnSignal(int signal) {
        if (folder_ >= 0) ::unlinkat(folder_, name_, 0);
        // Ended by the signal as the caller expects, its status telling which.
        ::signal(signal, SIG_DFL);
        ::raise(signal);
    }
    static inline volatile int folder_ = -1;
    static inline char name_[256] = {};
    struct sigaction previous_[std::size(kSignals)] {};
};

// The unlocker's bytes on their way to a sink: gathered in one large buffer, so the output
// takes few large writes however many small records it holds; hashed as they pass; counted
// for the progress line.
class OutputFile {
public:
    OutputFile(Sink& sink, const PackObserver& observer, std::uint64_t total)
        : sink_(sink), observer_(observer), total_(total), buffer_(kBufferSize) {}
    void Write(const char* p, std::size_t n) {
        while (n > 0) {
            std::size_t room = n;
            char* to = Room(room);
            std::memcpy(to, p, room);
            Filled(room);
            p += room;
            n -= room;
        }
    }
    void Write(const std::string& s) { Write(s.data(), s.size()); }
    // Free space in the buffer for up to `n` bytes (at least one); `n` becomes its size.
    char* Room(std::size_t& n) {
        if (used_ == buffer_.size()) Flush();
        n = std::min(n, buffer_.size() - used_);
        return buffer_.data() + used_;
    }
    // The first `n` bytes of Room now belong to the output.
    void Filled(std::size_t n) {
        if (hasher_) hasher_->Update(buffer_.data() + used_, n);
        used_ += n;
    }
    // Every byte written from now on also goes to `hasher`; nullptr stops that.
    void HashWith(payload::PayloadHasher* hasher) { hasher_ = hasher; }
    void Flush() {
        if (used_ == 0) return;
        sink_.Put(std::string_view(buffer_.data(), used_));
        done_ += used_;
        used_ = 0;
        if (observer_.progress) observer_.progress(done_, total_);
    }

private:
    static constexpr std::size_t kBufferSize = std::size_t(1) << 20;

    Sink& sink_;
    const PackObserver& observer_;
    std::uint64_t total_;
    std::uint64_t done_ = 0;
    payload::PayloadHasher* hasher_ = nullptr;
    std::vector<char> buffer_;
    std::size_t used_ = 0;
};

// Streams `size` bytes of a file into the output; refuses a file that changed meanwhile.
void CopyFile(OutputFile& out, const fs::path& from, std::uint64_t size, const std::string& what) {
    const platform::UniqueFd in = platform::OpenRegularFile(from, O_RDONLY);
    if (!in)
        throw PackError(what + ": " + from.string() + ": cannot be read: " +
                        ReadFailure(std::error_code(errno, std::generic_category())));
    std::uint64_t left = size;
    while (left > 0) {
        std::size_t room = static_cast<std::size_t>(std::min<std::uint64_t>(left, SIZE_MAX));
        char* to = out.Room(room);
        if (platform::ReadFull(in.Get(), to, room) != room)
            throw PackError(what + ": " + from.string() + ": changed while packing");
        out.Filled(room);
        left -= room;
    }
    char more;
    if (platform::ReadFull(in.Get(), &more, 1) != 0)
        throw PackError(what + ": " + from.string() + ": changed while packing");
}

// What an unlocker is made of, checked before a byte is written.
struct UnlockerPlan {
    std::uint64_t blankSize = 0;
    std::uint64_t payloadLength = 0;
    std::int64_t checksumAt = -1;        // from the payload's first byte
    std::int64_t checksumInExtra = -1;   // from the extra block's first byte
};

UnlockerPlan PlanUnlocker(const fs::path& blank, const PayloadParts& parts) {
    UnlockerPlan plan;
    std::error_code ec;
    const fs::file_status status = fs::status(blank, ec);
    if (!ec && !fs::is_regular_file(status))
        throw PackError(blank.string() + ": cannot be read: is not a regular file");
    if (!ec) plan.blankSize = fs::file_size(blank, ec);
    if (ec) throw PackError(blank.string() + ": cannot be read: " + ec.message());
    if (CheckUnlocker(blank, payload::kBlankMaxTextSize).whole)
        throw PackError(blank.string() + ": already carries a product; pack a blank unlocker");

    plan.payloadLength = payload::kHeaderSize + parts.text.size() + parts.extra.size() +
                         parts.logo.size() + payload::kTrailerSize;
    for (const auto& item : parts.items) plan.payloadLength += payload::kItemRecordSize + item.size;
    if (plan.payloadLength > 0xFFFFFFFFull) throw PackError("items: the payload would pass 4 GiB");
    if (parts.items.empty()) throw PackError("items: no item to pack");

    const auto extras = payload::ParseExtraBlock(parts.extra);
    plan.checksumInExtra = extras ? extras->checksumOffset : -1;
    plan.checksumAt = plan.checksumInExtra < 0
                          ? -1
                          : std::int64_t(payload::kHeaderSize + parts.text.size()) +
                                plan.checksumInExtra;
    return plan;
}

// The blank, then the payload: header, text, extra block (as given in `extra`), logo, items,
// trailer. Every payload byte but the trailer also goes to `hasher`.
void StreamUnlocker(OutputFile& out, const fs::path& blank, const PayloadParts& parts,
                    const std::string& extra, const UnlockerPlan& plan,
                    payload::PayloadHasher& hasher, const PackObserver& observer) {
    CopyFile(out, blank, plan.blankSize, "blank");
    out.HashWith(&hasher);
    char header[payload::kHeaderSize] = {};
    parts.header.Encode(header);
    out.Write(header, sizeof header);
    out.Write(parts.text);
    out.Write(extra);
    out.Write(parts.logo);
    for (std::size_t i = 0; i < parts.items.size(); ++i) {
        const PackItem& item = parts.items[i];
        if (observer.item) observer.item(item);
        payload::TItemRecord record;
        record.kind = item.folder ? payload::ItemKind::Folder : payload::ItemKind::File;
        record.moreItems = i + 1 < parts.items.size() ? 1 : 0;
        record.name = item.name;
        record.size = item.size;
        record.timeStamp = item.timeStamp;
        char bytes[payload::kItemRecordSize] = {};
        record.Encode(bytes);
        out.Write(bytes, sizeof bytes);
        if (!item.folder) CopyFile(out, item.source, item.size, "items: " + item.name);
    }
    out.HashWith(nullptr);
    char trailer[payload::kTrailerSize];
    payload::PutU32(trailer, static_cast<std::uint32_t>(plan.payloadLength));
    out.Write(trailer, sizeof trailer);
    out.Flush();
}

}  // namespace

void RefuseInputAsOutput(const fs::path& output, const fs::path& blank, const fs::path& productFile,
                         const ProductFile& product, const PayloadParts& parts) {
    std::error_code ec;
    // Only a file that stands can be one of them; a link or a second name of it counts.
    if (!fs::exists(output, ec)) return;
    const auto same = [&](const fs::path& input) {
        std::error_code e;
        return !input.empty() && fs::equivalent(output, input, e);
    };
    const auto refuse = [&](const std::string& what) {
        throw PackError(output.string() + ": is " + what + "; write the unlocker somewhere else");
    };
    if (same(blank)) refuse("the blank unlocker");
    if (same(productFile)) refuse("the product file");
    if (same(product.logo)) refuse("the logo");
    for (const PackItem& item : parts.items)
        if (!item.folder && same(item.source)) refuse("the item " + platform::Cp1252ToUtf8(item.name));
}

void WriteUnlocker(const fs::path& blank, const PayloadParts& parts, const fs::path& output,
                   const PackObserver& observer) {
    const UnlockerPlan plan = PlanUnlocker(blank, parts);
    // The checksum covers the payload as written, computed while it streams out; its own
    // 16 bytes are written as zeros and filled in at the end.
    payload::PayloadHasher hasher(plan.checksumAt);

    // The folder it goes into is made when missing, as `mkdir -p` would.
    std::error_code ec;
    if (const fs::path folder = output.parent_path(); !folder.empty()) {
        fs::create_directories(folder, ec);
        if (ec) throw PackError(folder.string() + ": cannot be created: " + ec.message());
    }
    FileSink sink(output);
    const PartialFileGuard guard(sink.File());
    OutputFile out(sink, observer, plan.blankSize + plan.payloadLength);
    StreamUnlocker(out, blank, parts, parts.extra, plan, hasher, observer);
    if (plan.checksumAt >= 0) {
        const payload::PayloadChecksum sum = hasher.Digest();
        sink.WriteAt(plan.blankSize + std::uint64_t(plan.checksumAt),
                     std::string_view(reinterpret_cast<const char*>(sum.data()), sum.size()));
    }
    sink.Commit();
}

void WriteUnlockerToStream(const fs::path& blank, const PayloadParts& parts, int fd,
                           const PackObserver& observer) {
    const UnlockerPlan plan = PlanUnlocker(blank, parts);
    const std::uint64_t total = plan.blankSize + plan.payloadLength;
    std::string extra = parts.extra;
    payload::PayloadChecksum sum {};
    // A stream cannot go back for the checksum: a first pass reads everything for it. Its
    // own bytes count as zeros, so both passes hash alike.
    if (plan.checksumAt >= 0) {
        PackObserver counting;
        if (observer.progress)
            counting.progress = [&](std::uint64_t done, std::uint64_t) { observer.progress(done, 2 * total); };
        DiscardSink discard;
        OutputFile first(discard, counting, total);
        payload::PayloadHasher hasher(plan.checksumAt);
        StreamUnlocker(first, blank, parts, extra, plan, hasher, {});
        sum = hasher.Digest();
        std::memcpy(extra.data() + plan.checksumInExtra, sum.data(), sum.size());
    }
    PackObserver second = observer;
    if (plan.checksumAt >= 0 && observer.progress)
        second.progress = [&](std::uint64_t done, std::uint64_t) { observer.progress(total + done, 2 * total); };
    StreamSink sink(fd);
    OutputFile out(sink, second, total);
    payload::PayloadHasher hasher(plan.checksumAt);
    StreamUnlocker(out, blank, parts, extra, plan, hasher, second);
    if (plan.checksumAt >= 0 && hasher.Digest() != sum)
        throw PackError("items: a file changed while packing; the unlocker written is damaged");
}

}  // namespace packager
