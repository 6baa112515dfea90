#pragma once

#include "catalogue/product_record.h"
#include "platform/result.h"
#include "shell/desk_settings.h"
#include "shell/desk_ui.h"

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orvandel {

// What a change of the catalogue came to when no read or write failed part-way: made, or
// refused with the reason already shown as a plain message (a code on file, a record no
// longer where it was read, a file that cannot be opened or is read-only, an appended
// record that did not fit).
enum class Change { kMade, kRefused };

// Whether the change was made: the file read and written, and the change not refused.
inline bool Made(const platform::Result<Change>& change) { return change && *change == Change::kMade; }

// Owns "product.dat" and the catalogue in memory. Every operation opens the file, does its
// work and closes it again, so no handle stays open between operations and another
// program may replace the file while the desk is idle.
//
// A file that cannot be opened, and a change refused, are shown here as plain messages; a
// read or an in-place write that fails once the file is open is returned as the error
// ("Cannot read PATH: REASON", "Cannot write PATH: REASON"), the file closed first, for
// the caller to show in the desk's general error box.
class TProdFile {
public:
    // Stores the path, then loads the catalogue (creating the folder and file if missing).
    // A read that fails here is shown in the general error box and leaves Items empty:
    // there is no caller yet to hand it to.
    TProdFile(std::string path, const DeskSettings& settings, DeskUi& ui);

    const std::string& FileName() const { return fileName_; }

    // Reads every in-use record into Items, prices widened to 7 characters, then sorts.
    // When the file cannot be opened (shown) or read (the error), Items stays as it was.
    platform::Status Load();
    // Orders Items by the setting Sort: 0 code, 1 name, 2 price; other values keep file order.
    void Sort();
    // Items as the file holds them now, in the order of the setting Sort: sorted again in
    // memory while the file is as this object last saw it, else read again (Load).
    platform::Status Refresh();

    std::size_t Count() const { return items_.size(); }
    // Changes whenever Items does (a Load or a Sort), so a view can tell its copy is old.
    std::uint64_t Generation() const { return generation_; }
    const ProductRecord& Items(std::size_t i) const { return items_.at(i); }

    // These change the file and Items with it: while the file is as this object last saw
    // it, Items is changed in place (the product moves to where the order puts it),
    // otherwise the file is read again. Codes are unique: Add refuses a code already on
    // file. Update and Remove act on the record at the record's Place, as Load read it,
    // and refuse when it is no longer there with that code. Items holds a record's texts
    // as the file does, cut to their fields.
    platform::Result<Change> Add(ProductRecord record);     // first free slot, else appended
    platform::Result<Change> Update(ProductRecord record);  // a price as Load widened it is written as read
    platform::Result<Change> Remove(const ProductRecord& record);
    // Whether a product of this code is in Items.
    bool HasCode(const std::string& code) const;

private:
    // Opens the file for a load (`refusal` null: reading only, so a read-only catalogue
    // still shows) or for a change, refused on a read-only file with `refusal`, the path
    // and the reason. Anything but a regular file cannot be opened. Shows its own
    // failures; -1 on failure.
    // The file is held locked (flock) until Close, loads and changes alike.
    int Open(const char* refusal);
    int OpenUnlocked(const char* refusal);
    void Close(int fd);
    // Calls visit(recordIndex, bytes) for records 1..N in order until it returns true;
    // returns the index it stopped at, or the number of records when none matched. A read
    // that fails closes `fd`.
    template <class Visit>
    platform::Result<std::size_t> Scan(int fd, Visit visit);
    // Reads the in-use record at `place` with the code `code` into `raw`; false when the file
    // holds no such record there. A read that fails closes `fd`.
    platform::Result<bool> ReadAt(int fd, std::size_t place, const std::string& code, ProductRecord::Bytes& raw);
    // Writes one record in place, journalled: see JournalEntry. A write that fails closes `fd`.
    platform::Status WriteAt(int fd, std::size_t index, const char* bytes);
    // The error of a read or write of the file that failed, errno as it stands.
    platform::Error Failed(const char* what) const;
    // Load after a change that found the file changed by another program: `change`, or
    // the load's error.
    platform::Result<Change> Reloaded(Change change);
    // Completes the change a crash cut short, or drops a journal entry that was itself cut.
    void Recover();

    std::string fileName_;
    const DeskSettings& settings_;
    DeskUi& ui_;
    // The file as Load read it or this object last wrote it: the same file of the same size,
    // changed at the same moment. While it is, Items, the free slots and the count of
    // records are the file's, and a change need not read the file again.
    struct FileState {
        dev_t dev;
        ino_t ino;
        off_t size;
        std::int64_t seconds;
        std::int64_t nanoseconds;
        bool operator==(const FileState&) const = default;
    };
    static std::optional<FileState> StateOf(int fd);
    bool Known(int fd) const;
    // Whether the catalogue shows `a` before `b`: by the sort key, equal keys in file order.
    bool ShownBefore(const ProductRecord& a, const ProductRecord& b) const;
    // Items after the record at `place` became the one of `bytes` (null: a free slot), as a
    // load would read it; `fd` is the file just written.
    void Placed(const char* bytes, std::size_t place, int fd);

    std::vector<ProductRecord> items_;
    std::uint64_t generation_ = 0;
    std::optional<FileState> known_;
    std::set<std::size_t> freePlaces_;
    std::size_t records_ = 0;  // whole records in the file, free slots included
};

// A record changed in place is first written whole into a journal beside the file and the
// journal removed once the record is written. A record may cross a page and be written in
// part when the desk is killed; the next open writes it again from a whole journal entry,
// so every record is either old or new. An entry: "PDJ1", the record's index (64-bit),
// its 1092 bytes, an FNV-1a 64-bit sum of all before it.
std::string JournalEntry(std::size_t index, const char* record);
// The journal of "product.dat": a hidden file beside it.
std::string JournalPath(const std::string& productPath);

// The widened price the catalogue holds in memory: blanks in front up to 7 characters.
std::string WidenPrice(const std::string& price);

// Sort keys compare with a-z taken as A-Z, byte by byte unsigned, a prefix first.
bool KeyGreater(const std::string& a, const std::string& b);

}  // namespace orvandel
