#include "catalogue/prod_file.h"

#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace orvandel {
namespace {

constexpr std::size_t kRecord = ProductRecord::kSize;
// Records are read in blocks of this many, so a scan makes few system calls.
constexpr std::size_t kBlockRecords = 256;

unsigned char Up(unsigned char c) { return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c; }

const std::string& SortKey(const ProductRecord& r, std::uint16_t sort) {
    return sort == 0 ? r.Code : sort == 1 ? r.Name : r.Price;
}

// A record's sort key as the sort compares it, beside the record's place in Items. The
// key's letters a-z are taken as A-Z once, and its bytes are held zero-filled as four
// big-endian words, so that comparing words compares bytes unsigned; keys equal but for
// trailing zero bytes order by their length, as KeyGreater has a prefix first. Keys are
// record fields, 31 characters at the most.
class SortEntry {
public:
    static constexpr std::size_t kKeyCapacity = ProductRecord::kNameCapacity;
    static_assert(ProductRecord::kCodeCapacity <= kKeyCapacity &&
                  ProductRecord::kPriceCapacity <= kKeyCapacity);

    SortEntry() = default;
    SortEntry(const std::string& key, std::size_t record) : record_(static_cast<std::uint32_t>(record)) {
        if (key.size() > kKeyCapacity) throw std::logic_error("A sort key longer than its field.");
        size_ = static_cast<std::uint8_t>(key.size());
        for (std::size_t i = 0; i < key.size(); ++i)
            words_[i / 8] |= std::uint64_t{Up(static_cast<unsigned char>(key[i]))} << (56 - 8 * (i % 8));
    }
    std::size_t Record() const { return record_; }

    // KeyGreater on the two keys.
    bool operator>(const SortEntry& other) const {
        for (std::size_t w = 0; w < kWords; ++w)
            if (words_[w] != other.words_[w]) return words_[w] > other.words_[w];
        return size_ > other.size_;
    }

private:
    static constexpr std::size_t kWords = (kKeyCapacity + 7) / 8;
    std::uint64_t words_[kWords] = {};
    std::uint32_t record_ = 0;  // a catalogue of 2^32 records would take terabytes
    std::uint8_t size_ = 0;
};

[[noreturn]] void Fail(const char* what, const std::string& path) {
    throw std::runtime_error(std::string(what) + path + ": " + std::strerror(errno));
}

constexpr std::string_view kJournalMagic = "PDJ1";
constexpr std::size_t kJournalSize = kJournalMagic.size() + 8 + kRecord + 8;

std::uint64_t Fnv1a(std::string_view bytes) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (const char c : bytes) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
    return h;
}

void PutU64(std::string& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::uint64_t GetU64(const char* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
    return v;
}

}  // namespace

std::string JournalEntry(std::size_t index, const char* record) {
    std::string entry(kJournalMagic);
    PutU64(entry, index);
    entry.append(record, kRecord);
    PutU64(entry, Fnv1a(entry));
    return entry;
}

std::string JournalPath(const std::string& productPath) {
    const std::filesystem::path p(productPath);
    return (p.parent_path() / ("." + p.filename().string() + ".journal")).string();
}

std::string WidenPrice(const std::string& price) {
    return price.size() >= 7 ? price : std::string(7 - price.size(), ' ') + price;
}

bool KeyGreater(const std::string& a, const std::string& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = Up(static_cast<unsigned char>(a[i]));
        const unsigned char y = Up(static_cast<unsigned char>(b[i]));
        if (x != y) return x > y;
    }
    return a.size() > b.size();
}

TProdFile::TProdFile(std::string path, const DeskSettings& settings, DeskUi& ui)
    : fileName_(std::move(path)), settings_(settings), ui_(ui) {
    // No command runs yet to catch a failed read, so it is shown here and the desk goes
    // on with an empty catalogue, as when the file cannot be opened.
    try {
        Load();
    } catch (const std::exception& e) {
        ui_.ErrorBox(e.what());
    }
}

namespace {

// Opens without waiting (a FIFO would block an open for reading for ever), then keeps the
// descriptor only when it names a regular file: a folder, a FIFO or a device is no
// catalogue. Blocking mode is restored for the reads and writes that follow.
int OpenRegular(const std::string& path, int flags, mode_t mode = 0) {
    return platform::OpenRegularFile(path, flags, mode).Release();
}

bool DeniedWriting(int error) { return error == EACCES || error == EPERM || error == EROFS; }

}  // namespace

int TProdFile::Open(const char* refusal) {
    Recover();
    int fd = OpenRegular(fileName_, refusal ? O_RDWR : O_RDONLY);
    if (fd < 0 && errno == ENOENT) {
        // Create the data folder (its last level only) and an empty file.
        std::filesystem::path folder = std::filesystem::path(fileName_).parent_path();
        std::error_code ec;
        if (!folder.empty() && !std::filesystem::exists(std::filesystem::symlink_status(folder, ec)))
            ::mkdir(folder.c_str(), 0777);
        fd = OpenRegular(fileName_, O_RDWR | O_CREAT, 0666);
    } else if (fd < 0 && refusal && DeniedWriting(errno)) {
        // A catalogue that may be read but not written: the change is refused as such.
        const int readable = OpenRegular(fileName_, O_RDONLY);
        if (readable >= 0) {
            ::close(readable);
            ui_.Message(refusal + fileName_ + ": the file is read-only.");
            return -1;
        }
    }
    if (fd < 0) ui_.Message("Error opening " + fileName_);
    return fd;
}

void TProdFile::Close(int fd) {
    if (::close(fd) != 0) ui_.Message("Error closing " + fileName_);
}

template <class Visit>
std::size_t TProdFile::Scan(int fd, Visit visit) {
    std::vector<char> block(kBlockRecords * kRecord);
    std::size_t index = 0;
    off_t offset = 0;
    for (;;) {
        errno = 0;
        const std::size_t got = platform::PreadAll(fd, offset, block.data(), block.size());
        if (got < block.size() && errno != 0) {
            ::close(fd);
            Fail("Cannot read ", fileName_);
        }
        const std::size_t records = got / kRecord;
        for (std::size_t k = 0; k < records; ++k, ++index) {
            if (visit(index, block.data() + k * kRecord)) return index;
        }
        if (got < block.size()) return index;  // end of file
        offset += static_cast<off_t>(got);
    }
}

void TProdFile::WriteAt(int fd, std::size_t index, const char* bytes) {
    const std::string journal = JournalPath(fileName_);
    const auto fail = [&] {
        const int saved = errno;
        ::unlink(journal.c_str());  // a change reported as failed is not completed later
        ::close(fd);
        errno = saved;
        Fail("Cannot write ", fileName_);
    };
    {
        platform::UniqueFd j = platform::OpenFd(journal, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK, 0666);
        if (!j || !platform::WriteAll(j.Get(), JournalEntry(index, bytes)) || !j.Close()) fail();
    }
    const std::int64_t at = static_cast<std::int64_t>(index * kRecord);
    if (!platform::PwriteAll(fd, at, std::string_view(bytes, kRecord))) fail();
    ::unlink(journal.c_str());
}

void TProdFile::Recover() {
    const std::string journal = JournalPath(fileName_);
    std::string entry;
    {
        platform::UniqueFd j(OpenRegular(journal, O_RDONLY));
        if (!j) return;  // no change was cut short
        if (!platform::ReadAll(j.Get(), entry)) return;
    }
    const bool whole = entry.size() == kJournalSize &&
                       std::string_view(entry).substr(0, kJournalMagic.size()) == kJournalMagic &&
                       GetU64(entry.data() + kJournalSize - 8) ==
                           Fnv1a(std::string_view(entry).substr(0, kJournalSize - 8));
    if (whole) {
        // The record was being written: write it whole. When that cannot be done now,
        // the entry stays for a later open.
        const std::uint64_t index = GetU64(entry.data() + kJournalMagic.size());
        platform::UniqueFd fd(OpenRegular(fileName_, O_RDWR));
        struct stat st {};
        if (!fd || ::fstat(fd.Get(), &st) != 0) return;
        const std::uint64_t at = index * kRecord;
        if (index < std::uint64_t(st.st_size) / kRecord) {
            const char* record = entry.data() + kJournalMagic.size() + 8;
            if (!platform::PwriteAll(fd.Get(), static_cast<std::int64_t>(at), std::string_view(record, kRecord)) ||
                !fd.Close())
                return;
        }
    }
    // A cut entry was written before the record was touched: the record is still old.
    ::unlink(journal.c_str());
}

void TProdFile::Load() {
    const int fd = Open(nullptr);
    if (fd < 0) return;
    // Read into a new list, so a read that fails half-way leaves Items as they were.
    std::vector<ProductRecord> items;
    // Room for every record the file can hold, so the list is never moved while it grows.
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size > 0)
        items.reserve(static_cast<std::size_t>(st.st_size) / kRecord);
    Scan(fd, [&](std::size_t, const char* bytes) {
        if (!ProductRecord::IsFreeSlot(bytes)) {
            ProductRecord r = ProductRecord::Decode(bytes);
            r.Price = WidenPrice(r.Price);
            items.push_back(std::move(r));
        }
        return false;
    });
    Close(fd);
    items_ = std::move(items);
    Sort();
}

void TProdFile::Sort() {
    ++generation_;
    const std::uint16_t sort = settings_.Sort;
    if (sort > 2) return;
    // A stable sort by the catalogue's key comparison: n log n on every input, and products
    // of equal keys keep the order Items had, which after Load is the file's. It moves small
    // entries, each a key and where its record lies; the records go to their places once,
    // at the end.
    const std::size_t n = items_.size();
    std::vector<SortEntry> entries(n);
    for (std::size_t i = 0; i < n; ++i) entries[i] = SortEntry(SortKey(items_[i], sort), i);
    std::stable_sort(entries.begin(), entries.end(),
                     [](const SortEntry& a, const SortEntry& b) { return b > a; });
    std::vector<ProductRecord> sorted;
    sorted.reserve(n);
    for (const SortEntry& e : entries) sorted.push_back(std::move(items_[e.Record()]));
    items_ = std::move(sorted);
}

bool TProdFile::Add(ProductRecord record) {
    const int fd = Open("Error adding product to ");
    if (fd < 0) return false;
    record.Reserved = 0;
    const auto bytes = record.Encode();
    bool found = false;
    const std::size_t at = Scan(fd, [&](std::size_t, const char* b) {
        return found = ProductRecord::IsFreeSlot(b);
    });
    if (found) {
        WriteAt(fd, at, bytes.data());
        Close(fd);
        return true;
    }
    // Append after the last whole record, over any trailing part shorter than a record.
    const off_t end = static_cast<off_t>(at * kRecord);
    if (!platform::PwriteAll(fd, end, std::string_view(bytes.data(), kRecord))) {
        // Leave no partial record behind.
        if (::ftruncate(fd, end) != 0) { /* the load ignores a partial record */ }
        Close(fd);
        ui_.Message("Error adding product to " + fileName_);
        return false;
    }
    Close(fd);
    return true;
}

bool TProdFile::Update(ProductRecord record) {
    const int fd = Open("Error updating ");
    if (fd < 0) return false;
    record.Reserved = 0;
    const std::string code = record.Code.substr(0, ProductRecord::kCodeCapacity);
    bool found = false;
    const std::size_t at = Scan(fd, [&](std::size_t, const char* b) {
        return found = !ProductRecord::IsFreeSlot(b) && ProductRecord::Decode(b).Code == code;
    });
    if (found) WriteAt(fd, at, record.Encode().data());
    else ui_.Message("Error updating " + fileName_);
    Close(fd);
    return found;
}

bool TProdFile::Remove(const ProductRecord& record) {
    const int fd = Open("Error removing record from ");
    if (fd < 0) return false;
    const std::string code = record.Code.substr(0, ProductRecord::kCodeCapacity);
    ProductRecord::Bytes raw{};
    bool found = false;
    const std::size_t at = Scan(fd, [&](std::size_t, const char* b) {
        found = !ProductRecord::IsFreeSlot(b) && ProductRecord::Decode(b).Code == code;
        if (found) std::memcpy(raw.data(), b, kRecord);
        return found;
    });
    if (found) {
        raw[ProductRecord::kCodeOffset] = 0;  // only the code's length byte changes
        WriteAt(fd, at, raw.data());
    } else {
        ui_.Message("Error removing record from " + fileName_);
    }
    Close(fd);
    return found;
}

}  // namespace orvandel
