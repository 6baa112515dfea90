#include "pack.h"

#include "check_report.h"

#include "payload/item_name.h"
#include "payload/logo.h"
#include "payload/payload_checksum.h"

#include "platform/atomic_file.h"
#include "platform/cp1252.h"
#include "platform/dos_time.h"
#include "platform/file_io.h"
#include "platform/utf8.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

namespace packager {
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
    if (!bytes) throw PackError(std::string(field) + ": " + path.string() + ": cannot be read");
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

void AddEntry(const fs::path& root, const fs::path& path, std::vector<PackItem>& items);

void AddFolderContents(const fs::path& root, const fs::path& folder,
                       std::vector<PackItem>& items) {
    std::vector<fs::path> entries;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(it->path());
    if (ec) throw PackError("items: " + folder.string() + ": " + ec.message());
    std::sort(entries.begin(), entries.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });
    for (const auto& e : entries) AddEntry(root, e, items);
}

void AddEntry(const fs::path& root, const fs::path& path, std::vector<PackItem>& items) {
    const fs::path relative = path.lexically_relative(root);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        throw PackError("items: " + relative.string() + ": " + std::strerror(errno));
    PackItem item;
    item.source = path;
    item.timeStamp = platform::ToDosTimeStamp(st.st_mtime);
    if (S_ISDIR(st.st_mode)) {
        item.folder = true;
        item.name = ItemName(relative, true);
        items.push_back(item);
        AddFolderContents(root, path, items);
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

std::vector<PackItem> CollectItems(const fs::path& folder, const std::string& mainItem) {
    if (!fs::is_directory(folder)) throw PackError("items: " + folder.string() + ": is no folder");
    if (fs::is_empty(folder)) throw PackError("items: " + folder.string() + ": holds no item");
    const fs::path main = folder / mainItem;
    if (mainItem.find('/') != std::string::npos || mainItem == "." || mainItem == ".." ||
        !fs::exists(fs::symlink_status(main)))
        throw PackError("main_item: " + mainItem + ": is not an entry of " + folder.string());
    std::vector<PackItem> items;
    AddEntry(folder, main, items);
    std::vector<fs::path> others;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename() != mainItem) others.push_back(e.path());
    std::sort(others.begin(), others.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });
    for (const auto& e : others) AddEntry(folder, e, items);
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

// The unlocker being written: beside its final place, renamed over it when complete, and
// every failure a PackError naming the file. Bytes gather in one large buffer, so the output
// takes few large writes however many small records it holds.
class OutputFile {
public:
    explicit OutputFile(const fs::path& target) : file_(target, 0755), buffer_(kBufferSize) {
        Check(file_.Open());
    }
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
    void WriteAt(std::uint64_t offset, const char* p, std::size_t n) {
        Flush();
        Check(file_.WriteAt(static_cast<std::int64_t>(offset), std::string_view(p, n)));
    }
    void Commit() {
        Flush();
        Check(file_.Commit());
    }

private:
    static constexpr std::size_t kBufferSize = std::size_t(1) << 20;

    void Flush() {
        if (used_ == 0) return;
        Check(file_.Write(std::string_view(buffer_.data(), used_)));
        used_ = 0;
    }
    void Check(const std::error_code& ec) const {
        if (!ec) return;
        using Step = platform::AtomicFileWriter::Step;
        const Step step = file_.FailedStep();
        const char* what = step == Step::Create                                ? "cannot be created"
                           : step == Step::Rename || step == Step::SyncFolder ? "cannot be replaced"
                                                                               : "cannot be written";
        throw PackError(file_.Target().string() + ": " + what + ": " + ec.message());
    }
    platform::AtomicFileWriter file_;
    payload::PayloadHasher* hasher_ = nullptr;
    std::vector<char> buffer_;
    std::size_t used_ = 0;
};

// Streams `size` bytes of a file into the output; refuses a file that changed meanwhile.
void CopyFile(OutputFile& out, const fs::path& from, std::uint64_t size, const std::string& what) {
    const platform::UniqueFd in = platform::OpenRegularFile(from, O_RDONLY);
    if (!in) throw PackError(what + ": " + from.string() + ": cannot be read");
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

void WriteUnlocker(const fs::path& blank, const PayloadParts& parts, const fs::path& output) {
    std::error_code ec;
    const std::uint64_t blankSize = fs::file_size(blank, ec);
    if (ec || !fs::is_regular_file(blank)) throw PackError(blank.string() + ": cannot be read");
    if (CheckUnlocker(blank, payload::kBlankMaxTextSize).whole)
        throw PackError(blank.string() + ": already carries a product; pack a blank unlocker");

    std::uint64_t payloadLength = payload::kHeaderSize + parts.text.size() + parts.extra.size() +
                                  parts.logo.size() + payload::kTrailerSize;
    for (const auto& item : parts.items) payloadLength += payload::kItemRecordSize + item.size;
    if (payloadLength > 0xFFFFFFFFull) throw PackError("items: the payload would pass 4 GiB");
    if (parts.items.empty()) throw PackError("items: no item to pack");

    // The checksum covers the payload as written, computed while it streams out; its own
    // 16 bytes are written as zeros and filled in at the end.
    const auto extras = payload::ParseExtraBlock(parts.extra);
    const std::int64_t checksumInExtra = extras ? extras->checksumOffset : -1;
    const std::int64_t checksumAt =
        checksumInExtra < 0 ? -1
                            : std::int64_t(payload::kHeaderSize + parts.text.size()) + checksumInExtra;
    payload::PayloadHasher hasher(checksumAt);

    // The folder it goes into is made when missing, as `mkdir -p` would.
    if (const fs::path folder = output.parent_path(); !folder.empty()) {
        fs::create_directories(folder, ec);
        if (ec) throw PackError(folder.string() + ": cannot be created: " + ec.message());
    }
    OutputFile out(output);
    CopyFile(out, blank, blankSize, "blank");
    out.HashWith(&hasher);
    char header[payload::kHeaderSize] = {};
    parts.header.Encode(header);
    out.Write(header, sizeof header);
    out.Write(parts.text);
    out.Write(parts.extra);
    out.Write(parts.logo);
    for (std::size_t i = 0; i < parts.items.size(); ++i) {
        const PackItem& item = parts.items[i];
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
    payload::PutU32(trailer, static_cast<std::uint32_t>(payloadLength));
    out.Write(trailer, sizeof trailer);
    if (checksumAt >= 0) {
        const payload::PayloadChecksum sum = hasher.Digest();
        out.WriteAt(blankSize + std::uint64_t(checksumAt), reinterpret_cast<const char*>(sum.data()),
                    sum.size());
    }
    out.Commit();
}

}  // namespace packager
