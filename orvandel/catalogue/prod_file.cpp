#include "catalogue/prod_file.h"

#include "platform/cp1252.h"
#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <set>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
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
        // Items holds texts cut to their fields, as decoded from the file, so a key fits;
        // the bound only keeps a broken one from writing past the words.
        size_ = static_cast<std::uint8_t>(std::min(key.size(), kKeyCapacity));
        for (std::size_t i = 0; i < size_; ++i)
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
    // No command runs yet to hand a failed read to, so it is shown here and the desk goes
    // on with an empty catalogue, as when the file cannot be opened.
    if (const platform::Status loaded = Load(); !loaded) ui_.ErrorBox(ErrorText(loaded.GetError()));
}

platform::Error TProdFile::Failed(const char* what) const { return platform::Error::FromErrno(what, fileName_); }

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
    const int fd = OpenUnlocked(refusal);
    if (fd < 0) return fd;
    // One writer at a time: another desk on the same data folder (or a tool) waits until
    // this operation has closed the file, so no two changes pick the same free slot. The
    // lock goes with the descriptor. A file system without locks goes unguarded.
    int r;
    do r = ::flock(fd, LOCK_EX);
    while (r != 0 && errno == EINTR);
    // A change cut short is completed before anything reads the file.
    Recover();
    return fd;
}

int TProdFile::OpenUnlocked(const char* refusal) {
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
platform::Result<std::size_t> TProdFile::Scan(int fd, Visit visit) {
    std::vector<char> block(kBlockRecords * kRecord);
    std::size_t index = 0;
    off_t offset = 0;
    for (;;) {
        errno = 0;
        const std::size_t got = platform::PreadAll(fd, offset, block.data(), block.size());
        if (got < block.size() && errno != 0) {
            platform::Error failed = Failed("Cannot read");
            ::close(fd);
            return failed;
        }
        const std::size_t records = got / kRecord;
        for (std::size_t k = 0; k < records; ++k, ++index) {
            if (visit(index, block.data() + k * kRecord)) return index;
        }
        if (got < block.size()) return index;  // end of file
        offset += static_cast<off_t>(got);
    }
}

platform::Status TProdFile::WriteAt(int fd, std::size_t index, const char* bytes) {
    const std::string journal = JournalPath(fileName_);
    const auto fail = [&] {
        platform::Error failed = Failed("Cannot write");
        ::unlink(journal.c_str());  // a change reported as failed is not completed later
        ::close(fd);
        return failed;
    };
    {
        platform::UniqueFd j = platform::OpenFd(journal, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK, 0666);
        if (!j || !platform::WriteAll(j.Get(), JournalEntry(index, bytes)) || !j.Close()) return fail();
    }
    const std::int64_t at = static_cast<std::int64_t>(index * kRecord);
    if (!platform::PwriteAll(fd, at, std::string_view(bytes, kRecord))) return fail();
    ::unlink(journal.c_str());
    return {};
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

platform::Status TProdFile::Load() {
    const int fd = Open(nullptr);
    if (fd < 0) return {};
    // Read into a new list, so a read that fails half-way leaves Items as they were.
    std::vector<ProductRecord> items;
    // Room for every record the file can hold, so the list is never moved while it grows.
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size > 0)
        items.reserve(static_cast<std::size_t>(st.st_size) / kRecord);
    std::set<std::size_t> freePlaces;
    const platform::Result<std::size_t> records = Scan(fd, [&](std::size_t index, const char* bytes) {
        if (!ProductRecord::IsFreeSlot(bytes)) {
            ProductRecord r = ProductRecord::Decode(bytes);
            r.Price = WidenPrice(r.Price);
            r.Place = index;
            items.push_back(std::move(r));
        } else {
            freePlaces.insert(freePlaces.end(), index);
        }
        return false;
    });
    if (!records) return records.GetError();
    known_ = StateOf(fd);
    Close(fd);
    items_ = std::move(items);
    freePlaces_ = std::move(freePlaces);
    records_ = *records;
    Sort();
    return {};
}

platform::Status TProdFile::Refresh() {
    const int fd = Open(nullptr);
    if (fd < 0) return {};
    const bool known = Known(fd);
    Close(fd);
    if (!known) return Load();
    Sort();
    return {};
}

void TProdFile::Sort() {
    ++generation_;
    const std::uint16_t sort = settings_.Sort;
    if (sort > 2) {
        std::sort(items_.begin(), items_.end(),
                  [](const ProductRecord& a, const ProductRecord& b) { return a.Place < b.Place; });
        return;
    }
    // By the catalogue's key comparison, products of equal keys in their file order: n log n
    // on every input. It moves small entries, each a key and where its record lies; the
    // records go to their places once, at the end.
    const std::size_t n = items_.size();
    std::vector<SortEntry> entries(n);
    for (std::size_t i = 0; i < n; ++i) entries[i] = SortEntry(SortKey(items_[i], sort), i);
    std::sort(entries.begin(), entries.end(), [this](const SortEntry& a, const SortEntry& b) {
        if (b > a) return true;
        if (a > b) return false;
        return items_[a.Record()].Place < items_[b.Record()].Place;
    });
    std::vector<ProductRecord> sorted;
    sorted.reserve(n);
    for (const SortEntry& e : entries) sorted.push_back(std::move(items_[e.Record()]));
    items_ = std::move(sorted);
}

namespace {

std::string FieldCode(const std::string& code) { return code.substr(0, ProductRecord::kCodeCapacity); }

}  // namespace

std::optional<TProdFile::FileState> TProdFile::StateOf(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::nullopt;
    return FileState{st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

bool TProdFile::Known(int fd) const {
    const std::optional<FileState> now = StateOf(fd);
    return now && known_ && *now == *known_;
}

bool TProdFile::ShownBefore(const ProductRecord& a, const ProductRecord& b) const {
    const std::uint16_t sort = settings_.Sort;
    if (sort <= 2) {
        const std::string& ka = SortKey(a, sort);
        const std::string& kb = SortKey(b, sort);
        if (KeyGreater(kb, ka)) return true;
        if (KeyGreater(ka, kb)) return false;
    }
    return a.Place < b.Place;
}

void TProdFile::Placed(const char* bytes, std::size_t place, int fd) {
    // The product that stood at `place` makes way for the one written there (nothing: a
    // free slot), which goes where the catalogue's order puts it; only the rows between
    // move. It is taken from its bytes, so its texts are cut to their fields as on file.
    const auto before = [this](const ProductRecord& a, const ProductRecord& b) { return ShownBefore(a, b); };
    const auto old = std::find_if(items_.begin(), items_.end(),
                                  [place](const ProductRecord& r) { return r.Place == place; });
    if (bytes) {
        ProductRecord record = ProductRecord::Decode(bytes);
        record.Price = WidenPrice(record.Price);
        record.Place = place;
        if (old == items_.end()) {
            items_.insert(std::upper_bound(items_.begin(), items_.end(), record, before), std::move(record));
        } else if (const auto at = std::upper_bound(items_.begin(), old, record, before); at != old) {
            *old = std::move(record);
            std::rotate(at, old, old + 1);
        } else {
            const auto after = std::upper_bound(old + 1, items_.end(), record, before);
            *old = std::move(record);
            std::rotate(old, old + 1, after);
        }
        freePlaces_.erase(place);
        records_ = std::max(records_, place + 1);
    } else {
        if (old != items_.end()) items_.erase(old);
        freePlaces_.insert(place);
    }
    known_ = StateOf(fd);
    ++generation_;
}

bool TProdFile::HasCode(const std::string& code) const {
    const std::string cut = FieldCode(code);
    return std::any_of(items_.begin(), items_.end(), [&](const ProductRecord& r) { return r.Code == cut; });
}

platform::Result<Change> TProdFile::Add(ProductRecord record) {
    const int fd = Open("Error adding product to ");
    if (fd < 0) return Change::kRefused;
    record.Reserved = 0;
    const auto bytes = record.Encode();
    const std::string code = FieldCode(record.Code);
    if (Known(fd)) {
        // Items is the file's catalogue: the code and the first free slot are known without
        // reading it.
        if (HasCode(code)) {
            Close(fd);
            ui_.Message("A product with the code " + platform::Cp1252ToUtf8(code) + " is already on file.");
            return Change::kRefused;
        }
        const std::size_t place = freePlaces_.empty() ? records_ : *freePlaces_.begin();
        // A slot another program filled within the same tick of the file's clock would
        // look free still: the byte that marks it is read before it is written.
        char mark = 1;
        if (!freePlaces_.empty() &&
            (platform::PreadAll(fd, static_cast<std::int64_t>(place * kRecord + ProductRecord::kCodeOffset),
                                &mark, 1) != 1 || mark != 0)) {
            known_.reset();
            Close(fd);
            return Add(std::move(record));
        }
        if (!freePlaces_.empty()) {
            if (platform::Status written = WriteAt(fd, place, bytes.data()); !written) return written.GetError();
        } else if (!platform::PwriteAll(fd, static_cast<off_t>(place * kRecord),
                                        std::string_view(bytes.data(), kRecord))) {
            if (::ftruncate(fd, static_cast<off_t>(place * kRecord)) != 0) { /* ignored by the load */ }
            Close(fd);
            ui_.Message("Error adding product to " + fileName_);
            return Change::kRefused;
        }
        Placed(bytes.data(), place, fd);
        Close(fd);
        return Change::kMade;
    }
    // The file changed since it was read: it is looked at whole, a code on file anywhere,
    // the first free slot; Items is read again after the change.
    bool taken = false;
    std::size_t freeSlot = ProductRecord::kNoPlace;
    const platform::Result<std::size_t> count = Scan(fd, [&](std::size_t index, const char* b) {
        if (ProductRecord::IsFreeSlot(b)) {
            if (freeSlot == ProductRecord::kNoPlace) freeSlot = index;
        } else if (ProductRecord::Decode(b).Code == code) {
            taken = true;
        }
        return taken;
    });
    if (!count) return count.GetError();
    if (taken) {
        Close(fd);
        ui_.Message("A product with the code " + platform::Cp1252ToUtf8(code) + " is already on file.");
        return Change::kRefused;
    }
    if (freeSlot != ProductRecord::kNoPlace) {
        if (platform::Status written = WriteAt(fd, freeSlot, bytes.data()); !written) return written.GetError();
        Close(fd);
        return Reloaded(Change::kMade);
    }
    // Append after the last whole record, over any trailing part shorter than a record.
    const off_t end = static_cast<off_t>(*count * kRecord);
    if (!platform::PwriteAll(fd, end, std::string_view(bytes.data(), kRecord))) {
        // Leave no partial record behind.
        if (::ftruncate(fd, end) != 0) { /* the load ignores a partial record */ }
        Close(fd);
        ui_.Message("Error adding product to " + fileName_);
        return Change::kRefused;
    }
    Close(fd);
    return Reloaded(Change::kMade);
}

platform::Result<bool> TProdFile::ReadAt(int fd, std::size_t place, const std::string& code, ProductRecord::Bytes& raw) {
    if (place == ProductRecord::kNoPlace) return false;
    errno = 0;
    const std::size_t got = platform::PreadAll(fd, static_cast<std::int64_t>(place * kRecord), raw.data(), kRecord);
    if (got < kRecord && errno != 0) {
        platform::Error failed = Failed("Cannot read");
        ::close(fd);
        return failed;
    }
    return got == kRecord && !ProductRecord::IsFreeSlot(raw.data()) &&
           ProductRecord::Decode(raw.data()).Code == FieldCode(code);
}

platform::Result<Change> TProdFile::Reloaded(Change change) {
    if (platform::Status loaded = Load(); !loaded) return loaded.GetError();
    return change;
}

platform::Result<Change> TProdFile::Update(ProductRecord record) {
    const int fd = Open("Error updating ");
    if (fd < 0) return Change::kRefused;
    record.Reserved = 0;
    const bool known = Known(fd);
    ProductRecord::Bytes raw{};
    const platform::Result<bool> found = ReadAt(fd, record.Place, record.Code, raw);
    if (!found) return found.GetError();
    if (*found) {
        // The catalogue widens prices for its columns; a price left as it was goes back as
        // it was read, not widened.
        const ProductRecord onFile = ProductRecord::Decode(raw.data());
        if (record.Price == WidenPrice(onFile.Price)) record.Price = onFile.Price;
        const auto bytes = record.Encode();
        if (platform::Status written = WriteAt(fd, record.Place, bytes.data()); !written) return written.GetError();
        if (known) Placed(bytes.data(), record.Place, fd);
    } else {
        ui_.Message("Error updating " + fileName_);
    }
    Close(fd);
    const Change change = *found ? Change::kMade : Change::kRefused;
    return known ? change : Reloaded(change);
}

platform::Result<Change> TProdFile::Remove(const ProductRecord& record) {
    const int fd = Open("Error removing record from ");
    if (fd < 0) return Change::kRefused;
    const bool known = Known(fd);
    ProductRecord::Bytes raw{};
    const platform::Result<bool> found = ReadAt(fd, record.Place, record.Code, raw);
    if (!found) return found.GetError();
    if (*found) {
        raw[ProductRecord::kCodeOffset] = 0;  // only the code's length byte changes
        if (platform::Status written = WriteAt(fd, record.Place, raw.data()); !written) return written.GetError();
        if (known) Placed(nullptr, record.Place, fd);
    } else {
        ui_.Message("Error removing record from " + fileName_);
    }
    Close(fd);
    const Change change = *found ? Change::kMade : Change::kRefused;
    return known ? change : Reloaded(change);
}

}  // namespace orvandel
