/*
 * Turns a product description into an unlocker, which is the blank's bytes followed by a payload.
 * PreparePayload checks the fields and builds the header, text, extra block and logo in memory,
 * while items are listed with name, size and time and their contents are read from disk during
 * writing. Both writers first call PlanUnlocker for sizes and offsets, then StreamUnlocker, which
 * pushes the bytes through an OutputFile into a Sink. They differ in how the checksum gets into
 * its reserved place: a file is patched before it is committed, a stream is preceded by a pass
 * that works the checksum out.
 */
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
platform::Result<std::string> ToPayloadText(const std::string& field, const std::string& utf8) {
    // Malformed UTF-8 is refused here with the decoder's own reason, so the comparison below has
    // to deal with well-formed text alone.
    if (const auto chars = platform::DecodeUtf8(utf8); !chars)
        return Refusal(field + ": " + chars.GetError().what);
    // The conversion returns no error, so a loss shows by converting back: "é" is C3 A9, becomes
    // E9 and returns as C3 A9, while a character the set lacks does not come back the same.
    std::string bytes = platform::Utf8ToCp1252(utf8);
    if (platform::Cp1252ToUtf8(bytes) != utf8)
        return Refusal(field + ": holds characters outside Windows-1252");
    return bytes;
}

// The length is judged after conversion, so "é" takes one place although it is two bytes in UTF-8.
// The template reads the limit from the field's own type, and the refusal gives it as Width - 1.
template <std::size_t Width>
platform::Status SetField(payload::TextField<Width>& field, const char* name, const std::string& utf8) {
    const platform::Result<std::string> bytes = ToPayloadText(name, utf8);
    if (!bytes) return bytes.GetError();
    if (!field.Set(*bytes))
        return Refusal(std::string(name) + ": longer than " + std::to_string(Width - 1) + " characters");
    return {};
}

// Accepts a base of 1 to 8 characters and, after a dot, an extension of 1 to 3. "README.TXT"
// passes with 6 and 3; "README." fails on its empty extension, and "A.B.C" fails because the
// second part is "B.C" and a dot is not in the allowed set. The hyphen in that set is a plain
// character, not a range.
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
platform::Result<std::string> ReadWhole(const fs::path& path, const char* field) {
    platform::Result<std::string> bytes = platform::ReadSmallFile(path);
    if (!bytes)
        return Refusal(std::string(field) + ": " + path.string() + ": cannot be read: " +
                       ReadFailure(bytes.GetError().reason));
    return bytes;
}

// Gives the description as it lies in the payload: Windows-1252, CR LF line ends and a closing
// NUL. The size limits are tested last because the line ends and the conversion both change the
// length.
platform::Result<std::string> PayloadText(const fs::path& path, std::ostream& warnings) {
    platform::Result<std::string> read = ReadWhole(path, "description");
    if (!read) return read;
    std::string utf8 = std::move(read).Value();
    // Editors that mark UTF-8 with a byte-order mark put it first; it is no character.
    if (utf8.rfind("\xEF\xBB\xBF", 0) == 0) utf8.erase(0, 3);
    // A NUL is the end mark added below, so one inside the text would be taken for its end.
    if (utf8.find('\0') != std::string::npos)
        return Refusal("description: " + path.string() + ": holds a NUL byte");
    // Lines end with CR LF in the payload, whatever the file used.
    std::string lines;
    // Each CR is dropped and one is put before each LF, so "a\nb" and "a\r\nb" both come out as
    // "a\r\nb". A CR that stands alone disappears.
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if (utf8[i] == '\r') continue;
        if (utf8[i] == '\n') lines += '\r';
        lines += utf8[i];
    }
    platform::Result<std::string> converted = ToPayloadText("description", lines);
    if (!converted) return converted;
    std::string text = std::move(converted).Value();
    text += '\0';
    if (text.size() > std::size_t(payload::kBlankMaxTextSize))
        return Refusal("description: " + std::to_string(text.size()) +
                       " bytes with its end mark, more than " +
                       std::to_string(payload::kBlankMaxTextSize));
    // Texts between the two limits are packed with a warning, since whether they can be shown
    // depends on the unlocker used as the blank.
    if (text.size() > std::size_t(payload::kDemoMaxTextSize))
        warnings << "warning: description: " << text.size() << " bytes with its end mark; only "
                 << "an unlocker built for texts over " << payload::kDemoMaxTextSize
                 << " bytes (unlocker-blank) shows it\n";
    return text;
}

// The payload's name for an entry below the items folder. Only a name the unlocker installs
// as this entry is packed.
platform::Result<std::string> ItemName(const fs::path& relative, bool folder) {
    // A leading backslash marks a folder: the folder docs/img becomes "\docs\img", while the file
    // docs/a.txt becomes "docs\a.txt".
    std::string name = folder ? "\\" : "";
    bool first = true;
    for (const auto& part : relative) {
        const std::string s = part.string();
        // The unlocker would read it as a folder separator.
        if (s.find('\\') != std::string::npos)
            return Refusal("items: " + relative.string() + ": a name holds a backslash");
        // A flag is needed here because a folder's name is not empty even before its first part;
        // testing for an empty name would double the leading backslash.
        if (!first) name += '\\';
        const platform::Result<std::string> bytes = ToPayloadText("items: " + relative.string(), s);
        if (!bytes) return bytes;
        name += *bytes;
        first = false;
    }
    // CheckItemName gives a reason when it refuses. It sees the finished name, with its separators
    // and folder mark, as it will stand in the item record.
    if (const auto refused = payload::CheckItemName(name))
        return Refusal("items: " + relative.string() + ": " + *refused);
    return name;
}

// Declared ahead because AddEntry and AddFolderContents call each other to walk down the tree.
platform::Status AddEntry(const fs::path& root, const fs::path& path, const ItemClock& clock,
                          std::vector<PackItem>& items);

platform::Status AddFolderContents(const fs::path& root, const fs::path& folder, const ItemClock& clock,
                                   std::vector<PackItem>& items) {
    std::vector<fs::path> entries;
    std::error_code ec;
    // Opening the folder and stepping through it both report through `ec`, which also ends the
    // loop. It has to be tested afterwards, or a listing cut short would pass for a complete one.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(it->path());
    if (ec) return Refusal("items: " + folder.string() + ": " + ec.message());
    // The system lists a folder in no fixed order. Sorting by name gives the same item order for
    // the same folder contents.
    std::sort(entries.begin(), entries.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });
    for (const auto& e : entries)
        if (platform::Status added = AddEntry(root, e, clock, items); !added) return added;
    return {};
}

// Appends one entry to `items`, and for a folder everything below it. The first refusal ends the
// whole walk; entries already appended stay in the vector, which CollectItems then drops.
platform::Status AddEntry(const fs::path& root, const fs::path& path, const ItemClock& clock,
                          std::vector<PackItem>& items) {
    const fs::path relative = path.lexically_relative(root);
    struct stat st {};
    // lstat describes a link itself, not its target. A symbolic link is thus neither folder nor
    // plain file and is refused below, which also keeps the walk from following links in circles.
    if (::lstat(path.c_str(), &st) != 0)
        return Refusal("items: " + relative.string(), std::error_code(errno, std::generic_category()));
    PackItem item;
    item.source = path;
    item.timeStamp = clock.Stamp(st.st_mtime);
    if (S_ISDIR(st.st_mode)) {
        platform::Result<std::string> name = ItemName(relative, true);
        if (!name) return name.GetError();
        item.folder = true;
        item.name = std::move(name).Value();
        // The folder goes in before its contents, so its record stands ahead of the records of the
        // entries inside it.
        items.push_back(item);
        return AddFolderContents(root, path, clock, items);
    }
    if (!S_ISREG(st.st_mode)) return Refusal("items: " + relative.string() + ": not a plain file or folder");
    // The item's size is stored in 32 bits; this test has to come before the narrowing cast below,
    // which would silently drop the upper bits.
    if (std::uint64_t(st.st_size) > 0xFFFFFFFFull)
        return Refusal("items: " + relative.string() + ": larger than 4 GiB");
    platform::Result<std::string> name = ItemName(relative, false);
    if (!name) return name.GetError();
    item.name = std::move(name).Value();
    // The size seen now is the one written into the record. CopyFile later holds the file to it
    // and refuses if more or fewer bytes are found.
    item.size = static_cast<std::uint32_t>(st.st_size);
    items.push_back(item);
    return {};
}

}  // namespace

platform::Result<ItemClock> ItemClock::FromEnvironment() {
    ItemClock clock;
    const char* value = std::getenv("SOURCE_DATE_EPOCH");
    // Unset and empty mean the same: no epoch, and Stamp uses the file times as they are.
    if (!value || !*value) return clock;
    long long seconds = 0;
    const char* end = value + std::strlen(value);
    const auto [stop, ec] = std::from_chars(value, end, seconds);
    // The whole value has to be a number: "12x" stops before the end, a leading space or plus sign
    // is not accepted, a value too large for long long sets `ec`, and "-5" parses but is refused
    // as negative.
    if (ec != std::errc() || stop != end || seconds < 0)
        return Refusal(std::string("SOURCE_DATE_EPOCH: ") + value +
                       ": is not a number of seconds since 1970");
    clock.epoch = static_cast<std::time_t>(seconds);
    return clock;
}

// With an epoch, later times are pulled back to it and earlier ones kept: for an epoch of
// 1700000000, a file of 1700000500 is stamped 1700000000 and one of 1600000000 keeps its time.
// That branch converts in UTC, so the packer's time zone does not change the stamp.
std::uint32_t ItemClock::Stamp(std::time_t modified) const {
    if (!epoch) return platform::ToDosTimeStamp(modified);
    return platform::ToDosTimeStampUtc(std::min(modified, *epoch));
}

// Lists the main item first, with its contents if it is a folder, and then the other entries of
// the folder by name. Both sets go through AddEntry with the same clock.
platform::Result<std::vector<PackItem>> CollectItems(const fs::path& folder, const std::string& mainItem) {
    std::error_code ec;
    const bool isFolder = fs::is_directory(folder, ec);
    // A missing path is not reported as a system error here; it falls through to the plainer "is
    // no folder" below.
    if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory)
        return Refusal("items: " + folder.string(), ec);
    if (!isFolder) return Refusal("items: " + folder.string() + ": is no folder");
    const bool empty = fs::is_empty(folder, ec);
    if (ec) return Refusal("items: " + folder.string(), ec);
    if (empty) return Refusal("items: " + folder.string() + ": holds no item");
    const fs::path main = folder / mainItem;
    const auto notAnEntry = [&] {
        return Refusal("main_item: " + mainItem + ": is not an entry of " + folder.string());
    };
    // The main item must be a direct entry of the folder. A slash could lead deeper or outside,
    // and "." and ".." name folders rather than entries.
    if (mainItem.find('/') != std::string::npos || mainItem == "." || mainItem == "..") return notAnEntry();
    // The link itself is looked at, so a link whose target is gone still counts as present here
    // and gets AddEntry's refusal for not being a plain file or folder.
    const fs::file_status mainStatus = fs::symlink_status(main, ec);
    if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory)
        return Refusal("items: " + main.string(), ec);
    if (!fs::exists(mainStatus)) return notAnEntry();
    const platform::Result<ItemClock> clock = ItemClock::FromEnvironment();
    if (!clock) return clock.GetError();
    std::vector<PackItem> items;
    if (platform::Status added = AddEntry(folder, main, *clock, items); !added) return added.GetError();
    std::vector<fs::path> others;
    // The main item is left out because it is already in the list; without this test it would be
    // packed twice.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename() != mainItem) others.push_back(it->path());
    if (ec) return Refusal("items: " + folder.string() + ": " + ec.message());
    std::sort(others.begin(), others.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });
    for (const auto& e : others)
        if (platform::Status added = AddEntry(folder, e, *clock, items); !added) return added.GetError();
    return items;
}

platform::Result<PayloadParts> PreparePayload(const ProductFile& product, std::ostream& warnings,
                                              const LogoReader& readLogo) {
    PayloadParts parts;
    payload::TPayloadHeader& h = parts.header;
    // All six fields are set while the list is being built, before the loop starts. The loop then
    // returns the first refusal in the order written here.
    for (const platform::Status& set :
         {SetField(h.publisherName, "publisher_name", product.publisherName),
          SetField(h.voicePhone, "voice_phone", product.voicePhone),
          SetField(h.faxPhone, "fax_phone", product.faxPhone),
          SetField(h.emailAddress, "email_address", product.emailAddress),
          SetField(h.productCode, "product_code", product.productCode),
          SetField(h.productName, "product_name", product.productName)})
        if (!set) return set.GetError();
    // An empty price passes, as there is no character to object to. "12.50" passes and "12,50" is
    // refused for its comma.
    if (!std::all_of(product.priceText.begin(), product.priceText.end(),
                     [](char c) { return (c >= '0' && c <= '9') || c == '.' || c == ' '; }))
        return Refusal("price: only digits, a decimal point and spaces");
    if (platform::Status set = SetField(h.priceText, "price", product.priceText); !set) return set.GetError();
    // Told, not refused: a publisher may well mean to give the product away.
    if (payload::IsFreePrice(product.priceText))
        warnings << "note: price: \"" << product.priceText
                 << "\" is free to the unlocker: the product is ordered for free, with no card\n";
    // An empty folder name is allowed and skips the 8.3 test.
    if (!product.folderName.empty() && !IsShortName(product.folderName))
        return Refusal("folder_name: " + product.folderName + ": is not an 8.3 name");
    if (platform::Status set = SetField(h.folderName, "folder_name", product.folderName); !set)
        return set.GetError();
    std::vector<payload::ExtraEntry> extra;
    if (product.cardPublicKey) {
        // Sealed card numbers need no key text, and none may travel in the unlocker beside
        // the public key: anyone holding the unlocker could read it.
        if (!product.cardKey.empty())
            return Refusal("card_key: leave it out when card_public_key is given; only the "
                           "public key travels in the unlocker");
        // The key's bytes go into the extra block unchanged, under their tag. The header's card
        // key field is not set on this path; the two ways exclude each other.
        extra.push_back({std::string(payload::kCardPublicKeyTag),
                         std::string(product.cardPublicKey->begin(), product.cardPublicKey->end())});
    } else if (platform::Status set = SetField(h.cardKey, "card_key",
                                               product.cardKey.empty() ? std::string(payload::kDefaultCardKey)
                                                                       : product.cardKey);
               !set) {
        return set.GetError();
    }
    // The checksum's place, filled in once the payload has been written.
    extra.push_back({std::string(payload::kChecksumTag),
                     std::string(sizeof(payload::PayloadChecksum), '\0')});
    // Encoded with the checksum's zeros already in place, so the block has its final length and
    // `extraSize` holds. Filling in the checksum later overwrites bytes without moving any.
    parts.extra = payload::EncodeExtraBlock(extra);
    h.MarkChecksum();
    h.extraSize = static_cast<std::int32_t>(parts.extra.size());
    h.cardFlags = product.cardFlags;
    h.orderMethods = product.orderMethods;
    h.runOption = product.runOption;

    platform::Result<std::string> text = PayloadText(product.description, warnings);
    if (!text) return text.GetError();
    parts.text = std::move(text).Value();
    h.textSize = static_cast<std::int32_t>(parts.text.size());

    if (!product.logo.empty()) {
        const platform::Result<std::string> file = ReadWhole(product.logo, "logo");
        if (!file) return file.GetError();
        const auto logo = payload::ParseLogo(*file);
        // The file is packed byte for byte only when it has the plain info header, fits the box
        // and its pixels start right after the colour table. Offset 10 of a bitmap holds that
        // start: with 256 colours it must be 14 + 40 + 4 * 256 = 1078. Other pictures go through
        // `readLogo`.
        if (logo && logo->info.biSize == payload::kBitmapInfoHeaderSize &&
            payload::GetU32(file->data() + 10) ==
                payload::kBitmapFileHeaderSize + payload::kBitmapInfoHeaderSize + 4 * logo->colours.size() &&
            logo->Width() <= payload::kLogoBox && logo->Rows() <= payload::kLogoBox) {
            parts.logo = *file;
            parts.logoSummary = LogoSummary(*logo) + ", as given";
        } else {
            // Without a reader there is nothing to convert with, so such a picture is refused.
            if (!readLogo) return Refusal("logo: " + product.logo.string() + ": not a bitmap the unlocker reads");
            platform::Result<LogoBlock> converted = readLogo(product.logo);
            if (!converted) return converted.GetError();
            parts.logo = std::move(converted->bitmap);
            // The converted bitmap goes through the same parser as a given one, which both checks
            // the reader's result and supplies the summary.
            const auto check = payload::ParseLogo(parts.logo);
            if (!check) return Refusal("logo: " + product.logo.string() + ": cannot be converted");
            parts.logoSummary = LogoSummary(*check) + ", converted";
        }
        // The header holds the logo's size as a signed 32-bit number, so this is the largest value
        // it can take.
        if (parts.logo.size() > 0x7FFFFFFF) return Refusal("logo: " + product.logo.string() + ": too large");
    }
    h.logoSize = static_cast<std::int32_t>(parts.logo.size());

    platform::Result<std::vector<PackItem>> items = CollectItems(product.items, product.mainItem);
    if (!items) return items.GetError();
    parts.items = std::move(items).Value();
    // Summed in 64 bits so that the total cannot wrap before it is tested: two files of 3 GiB give
    // 6 GiB and are refused, where a 32-bit sum would show 2 GiB.
    std::uint64_t installSize = 0;
    for (const auto& item : parts.items) installSize += item.size;
    if (installSize > 0xFFFFFFFFull) return Refusal("items: more than 4 GiB in all");
    h.installSize = static_cast<std::uint32_t>(installSize);
    return parts;
}

namespace {

// Where the unlocker's bytes go.
class Sink {
public:
    virtual ~Sink() = default;
    // Takes the next bytes in order. The view points into OutputFile's buffer, which is reused
    // after the call, so a sink must be done with the bytes when it returns.
    virtual platform::Status Put(std::string_view bytes) = 0;
};

// The output file: beside its final place, renamed over it when complete, and every failure
// a refusal naming the file.
class FileSink : public Sink {
public:
    // The mode 0755 makes the finished unlocker executable.
    explicit FileSink(const fs::path& target) : file_(target, 0755) {}
    platform::Status Open() { return Check(file_.Open()); }
    platform::Status Put(std::string_view bytes) override { return Check(file_.Write(bytes)); }
    // Writes at a given offset from the start of the file, which the checksum needs once the rest
    // is written. The base class lacks it because a pipe could not offer it.
    platform::Status WriteAt(std::uint64_t offset, std::string_view bytes) {
        return Check(file_.WriteAt(static_cast<std::int64_t>(offset), bytes));
    }
    platform::Status Commit() { return Check(file_.Commit()); }
    const platform::AtomicFileWriter& File() const { return file_; }

private:
    // The writer remembers which step failed, and that picks the wording. The error itself
    // supplies the file and the system's reason.
    platform::Status Check(const platform::Status& done) const {
        if (done) return {};
        using Step = platform::AtomicFileWriter::Step;
        const Step step = file_.FailedStep();
        const char* what = step == Step::Create                                ? "cannot be created"
                           : step == Step::Rename || step == Step::SyncFolder ? "cannot be replaced"
                                                                               : "cannot be written";
        const platform::Error& error = done.GetError();
        return Refusal(error.file.string() + ": " + what, error.reason);
    }
    platform::AtomicFileWriter file_;
};

// Standard output, a pipe most often: written in order, never sought.
class StreamSink : public Sink {
public:
    explicit StreamSink(int fd) : fd_(fd) {}
    platform::Status Put(std::string_view bytes) override {
        if (!platform::WriteAll(fd_, bytes))
            return Refusal("standard output: cannot be written", std::error_code(errno, std::generic_category()));
        return {};
    }

private:
    // The descriptor stays the caller's; the sink does not close it.
    int fd_;
};

// Nothing kept: the first pass that works out the checksum of an unlocker written in order.
class DiscardSink : public Sink {
public:
    // Reporting success keeps OutputFile going to the end, so the hasher sees the full payload.
    platform::Status Put(std::string_view) override { return {}; }
};

// The unfinished output file is removed when the packer is stopped by a signal (the next
// pack would remove it as well, but nobody may pack there again).
class PartialFileGuard {
public:
    // The name and folder are copied into static storage because a signal handler gets no object
    // to work on. There can therefore be one guard at a time.
    explicit PartialFileGuard(const platform::AtomicFileWriter& file) {
        const std::string& name = file.TemporaryName();
        // A name that does not fit with its NUL leaves `folder_` at -1 and the signals untouched;
        // the destructor then has nothing to restore.
        if (name.size() >= sizeof name_) return;
        std::memcpy(name_, name.c_str(), name.size() + 1);
        // Set before the handlers are installed, and after the name is copied, so a signal
        // arriving at once finds both ready.
        folder_ = file.FolderFd();
        struct sigaction action {};
        action.sa_handler = &PartialFileGuard::OnSignal;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < std::size(kSignals); ++i)
            ::sigaction(kSignals[i], &action, &previous_[i]);
    }
    ~PartialFileGuard() {
        if (folder_ < 0) return;
        // The earlier handlers come back first; `folder_` is cleared after that, so a signal in
        // between still finds the file to remove.
        for (std::size_t i = 0; i < std::size(kSignals); ++i)
            ::sigaction(kSignals[i], &previous_[i], nullptr);
        folder_ = -1;
    }
    PartialFileGuard(const PartialFileGuard&) = delete;
    PartialFileGuard& operator=(const PartialFileGuard&) = delete;

private:
    static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
    // Uses unlinkat, signal and raise, which POSIX allows inside a handler; string or stream work
    // would not be. The raised signal is held back while the handler runs and ends the process
    // when it returns.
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
// for the progress line. The sink's first failure is kept, and nothing reaches it after
// that: the writer asks Written() where it can stop, not after every record.
class OutputFile {
public:
    // The sink and the observer are held by reference and must outlive this object. `total` serves
    // the progress calls and does not limit what is written.
    OutputFile(Sink& sink, const PackObserver& observer, std::uint64_t total)
        : sink_(sink), observer_(observer), total_(total), buffer_(kBufferSize) {}
    // Splits data that does not fit: 1.5 MiB into an empty buffer fills 1 MiB, which is flushed on
    // the next round before the remaining half is copied.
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
        // Hashing happens as bytes enter the buffer, not when they are flushed. HashWith thus
        // takes effect at the exact byte where it is called, with no flush needed.
        if (hasher_) hasher_->Update(buffer_.data() + used_, n);
        used_ += n;
    }
    // Every byte written from now on also goes to `hasher`; nullptr stops that.
    void HashWith(payload::PayloadHasher* hasher) { hasher_ = hasher; }
    void Flush() {
        if (used_ == 0) return;
        // After a failure the sink is skipped, but the buffer is still emptied, so Room keeps
        // finding space and writers need not test every call. Progress is no longer reported then.
        if (written_) written_ = sink_.Put(std::string_view(buffer_.data(), used_));
        done_ += used_;
        used_ = 0;
        if (written_ && observer_.progress) observer_.progress(done_, total_);
    }
    // Success, or the sink's first failure.
    const platform::Status& Written() const { return written_; }

private:
    static constexpr std::size_t kBufferSize = std::size_t(1) << 20;

    Sink& sink_;
    const PackObserver& observer_;
    std::uint64_t total_;
    std::uint64_t done_ = 0;
    payload::PayloadHasher* hasher_ = nullptr;
    std::vector<char> buffer_;
    std::size_t used_ = 0;
    platform::Status written_;
};

// Streams `size` bytes of a file into the output; refuses a file that changed meanwhile.
platform::Status CopyFile(OutputFile& out, const fs::path& from, std::uint64_t size, const std::string& what) {
    const platform::UniqueFd in = platform::OpenRegularFile(from, O_RDONLY);
    if (!in)
        return Refusal(what + ": " + from.string() + ": cannot be read: " +
                       ReadFailure(std::error_code(errno, std::generic_category())));
    const auto changed = [&] { return Refusal(what + ": " + from.string() + ": changed while packing"); };
    std::uint64_t left = size;
    while (left > 0 && out.Written()) {
        // The cap at SIZE_MAX matters where size_t is narrower than 64 bits; the plain cast could
        // turn a large remainder into a small or zero one.
        std::size_t room = static_cast<std::size_t>(std::min<std::uint64_t>(left, SIZE_MAX));
        char* to = out.Room(room);
        // Fewer bytes than asked for means the file is shorter than when it was listed, or could
        // not be read on. Both are told as a change.
        if (platform::ReadFull(in.Get(), to, room) != room) return changed();
        out.Filled(room);
        left -= room;
    }
    if (!out.Written()) return out.Written();
    // One more byte is asked for after the expected size; getting it means the file has grown and
    // the size in its record no longer fits.
    char more;
    if (platform::ReadFull(in.Get(), &more, 1) != 0) return changed();
    return {};
}

// What an unlocker is made of, checked before a byte is written.
struct UnlockerPlan {
    // The two checksum offsets differ in origin: WriteUnlocker patches a file by `checksumAt`,
    // WriteUnlockerToStream patches its copy of the extra block by `checksumInExtra`. -1 stands
    // for no checksum in both.
    std::uint64_t blankSize = 0;
    std::uint64_t payloadLength = 0;
    std::int64_t checksumAt = -1;        // from the payload's first byte
    std::int64_t checksumInExtra = -1;   // from the extra block's first byte
};

platform::Result<UnlockerPlan> PlanUnlocker(const fs::path& blank, const PayloadParts& parts) {
    UnlockerPlan plan;
    std::error_code ec;
    const fs::file_status status = fs::status(blank, ec);
    // The type is tested before the size is asked for, so a folder or a pipe gets this message
    // rather than a system error.
    if (!ec && !fs::is_regular_file(status))
        return Refusal(blank.string() + ": cannot be read: is not a regular file");
    if (!ec) plan.blankSize = fs::file_size(blank, ec);
    if (ec) return Refusal(blank.string() + ": cannot be read", ec);
    if (CheckUnlocker(blank, payload::kBlankMaxTextSize).whole)
        return Refusal(blank.string() + ": already carries a product; pack a blank unlocker");

    // Has to agree byte for byte with what StreamUnlocker writes, as the trailer and the progress
    // total rest on it. A part added there must be counted here too.
    plan.payloadLength = payload::kHeaderSize + parts.text.size() + parts.extra.size() +
                         parts.logo.size() + payload::kTrailerSize;
    for (const auto& item : parts.items) plan.payloadLength += payload::kItemRecordSize + item.size;
    // The trailer holds the payload's length in 32 bits.
    if (plan.payloadLength > 0xFFFFFFFFull) return Refusal("items: the payload would pass 4 GiB");
    if (parts.items.empty()) return Refusal("items: no item to pack");

    const auto extras = payload::ParseExtraBlock(parts.extra);
    plan.checksumInExtra = extras ? extras->checksumOffset : -1;
    // The extra block follows the header and the text: with a text of 100 bytes and the checksum
    // 20 bytes into the block, it lies at kHeaderSize + 120.
    plan.checksumAt = plan.checksumInExtra < 0
                          ? -1
                          : std::int64_t(payload::kHeaderSize + parts.text.size()) +
                                plan.checksumInExtra;
    return plan;
}

// The blank, then the payload: header, text, extra block (as given in `extra`), logo, items,
// trailer. Every payload byte but the trailer also goes to `hasher`.
platform::Status StreamUnlocker(OutputFile& out, const fs::path& blank, const PayloadParts& parts,
                                const std::string& extra, const UnlockerPlan& plan,
                                payload::PayloadHasher& hasher, const PackObserver& observer) {
    // Copied before HashWith is called, so the checksum does not cover the blank.
    if (platform::Status copied = CopyFile(out, blank, plan.blankSize, "blank"); !copied) return copied;
    out.HashWith(&hasher);
    char header[payload::kHeaderSize] = {};
    parts.header.Encode(header);
    out.Write(header, sizeof header);
    out.Write(parts.text);
    out.Write(extra);
    out.Write(parts.logo);
    for (std::size_t i = 0; i < parts.items.size(); ++i) {
        // Stops at an item's start once the sink has failed, sparing the reading of the items that
        // are left.
        if (!out.Written()) return out.Written();
        const PackItem& item = parts.items[i];
        if (observer.item) observer.item(item);
        payload::TItemRecord record;
        record.kind = item.folder ? payload::ItemKind::Folder : payload::ItemKind::File;
        // Set on each record but the last: three items carry 1, 1 and 0. The count takes in
        // folders, which have a record but no contents.
        record.moreItems = i + 1 < parts.items.size() ? 1 : 0;
        record.name = item.name;
        record.size = item.size;
        record.timeStamp = item.timeStamp;
        char bytes[payload::kItemRecordSize] = {};
        record.Encode(bytes);
        out.Write(bytes, sizeof bytes);
        if (!item.folder)
            if (platform::Status copied = CopyFile(out, item.source, item.size, "items: " + item.name); !copied)
                return copied;
    }
    // The trailer is left out of the checksum, so hashing ends before it is written.
    out.HashWith(nullptr);
    char trailer[payload::kTrailerSize];
    payload::PutU32(trailer, static_cast<std::uint32_t>(plan.payloadLength));
    out.Write(trailer, sizeof trailer);
    // The last bytes still sit in the buffer. Without this flush they would be lost, and Written
    // would not yet know of a failure in writing them.
    out.Flush();
    return out.Written();
}

}  // namespace

platform::Status RefuseInputAsOutput(const fs::path& output, const fs::path& blank, const fs::path& productFile,
                                     const ProductFile& product, const PayloadParts& parts) {
    std::error_code ec;
    // Only a file that stands can be one of them; a link or a second name of it counts.
    if (!fs::exists(output, ec)) return {};
    // Compares the files themselves, not their paths, so links and different spellings are caught.
    // An empty path, as when no logo is given, matches nothing, and neither does a comparison that
    // fails.
    const auto same = [&](const fs::path& input) {
        std::error_code e;
        return !input.empty() && fs::equivalent(output, input, e);
    };
    const auto refuse = [&](const std::string& what) {
        return Refusal(output.string() + ": is " + what + "; write the unlocker somewhere else");
    };
    if (same(blank)) return refuse("the blank unlocker");
    if (same(productFile)) return refuse("the product file");
    if (same(product.logo)) return refuse("the logo");
    for (const PackItem& item : parts.items)
        if (!item.folder && same(item.source)) return refuse("the item " + platform::Cp1252ToUtf8(item.name));
    return {};
}

platform::Status WriteUnlocker(const fs::path& blank, const PayloadParts& parts, const fs::path& output,
                               const PackObserver& observer) {
    // Planned before anything is created, so a refused blank or an oversized payload leaves no
    // folder or file behind.
    const platform::Result<UnlockerPlan> planned = PlanUnlocker(blank, parts);
    if (!planned) return planned.GetError();
    const UnlockerPlan& plan = *planned;
    // The checksum covers the payload as written, computed while it streams out; its own
    // 16 bytes are written as zeros and filled in at the end.
    payload::PayloadHasher hasher(plan.checksumAt);

    // The folder it goes into is made when missing, as `mkdir -p` would.
    std::error_code ec;
    // A bare file name has an empty parent path and goes into the current folder, which needs no
    // making.
    if (const fs::path folder = output.parent_path(); !folder.empty()) {
        fs::create_directories(folder, ec);
        if (ec) return Refusal(folder.string() + ": cannot be created", ec);
    }
    FileSink sink(output);
    if (platform::Status opened = sink.Open(); !opened) return opened;
    // Needs the opened sink for the temporary name. Being declared after it, the guard is
    // destroyed first, while the sink still exists.
    const PartialFileGuard guard(sink.File());
    OutputFile out(sink, observer, plan.blankSize + plan.payloadLength);
    if (platform::Status streamed = StreamUnlocker(out, blank, parts, parts.extra, plan, hasher, observer);
        !streamed)
        return streamed;
    if (plan.checksumAt >= 0) {
        const payload::PayloadChecksum sum = hasher.Digest();
        // StreamUnlocker has flushed by now, so the checksum's zeros are in the file. With a blank
        // of 1000 bytes and `checksumAt` 300, the sum is written at 1300.
        if (platform::Status filled =
                sink.WriteAt(plan.blankSize + std::uint64_t(plan.checksumAt),
                             std::string_view(reinterpret_cast<const char*>(sum.data()), sum.size()));
            !filled)
            return filled;
    }
    // Comes last, after the checksum, so the output's final name is not given to an unlocker whose
    // checksum is still zeros.
    return sink.Commit();
}

platform::Status WriteUnlockerToStream(const fs::path& blank, const PayloadParts& parts, int fd,
                                       const PackObserver& observer) {
    const platform::Result<UnlockerPlan> planned = PlanUnlocker(blank, parts);
    if (!planned) return planned.GetError();
    const UnlockerPlan& plan = *planned;
    const std::uint64_t total = plan.blankSize + plan.payloadLength;
    // A copy, because `parts` is const and the checksum is written into the block between the
    // passes.
    std::string extra = parts.extra;
    payload::PayloadChecksum sum {};
    // A stream cannot go back for the checksum: a first pass reads everything for it. Its
    // own bytes count as zeros, so both passes hash alike.
    if (plan.checksumAt >= 0) {
        PackObserver counting;
        // Progress runs over both passes as one: with a total of 10 MB, the first reports 0 to 10
        // of 20 and the second 10 to 20 of 20.
        if (observer.progress)
            counting.progress = [&](std::uint64_t done, std::uint64_t) { observer.progress(done, 2 * total); };
        DiscardSink discard;
        OutputFile first(discard, counting, total);
        payload::PayloadHasher hasher(plan.checksumAt);
        // An empty observer is passed for the items, so each item is announced once, in the second
        // pass.
        if (platform::Status read = StreamUnlocker(first, blank, parts, extra, plan, hasher, {}); !read)
            return read;
        sum = hasher.Digest();
        std::memcpy(extra.data() + plan.checksumInExtra, sum.data(), sum.size());
    }
    PackObserver second = observer;
    if (plan.checksumAt >= 0 && observer.progress)
        second.progress = [&](std::uint64_t done, std::uint64_t) { observer.progress(total + done, 2 * total); };
    StreamSink sink(fd);
    OutputFile out(sink, second, total);
    payload::PayloadHasher hasher(plan.checksumAt);
    if (platform::Status streamed = StreamUnlocker(out, blank, parts, extra, plan, hasher, second); !streamed)
        return streamed;
    // Catches a file rewritten between the passes with its size unchanged, which CopyFile's tests
    // do not notice. The bytes have already gone out by then, so the refusal can tell the caller
    // but not take them back.
    if (plan.checksumAt >= 0 && hasher.Digest() != sum)
        return Refusal("items: a file changed while packing; the unlocker written is damaged");
    return {};
}

}  // namespace packager
