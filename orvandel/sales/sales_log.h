#pragma once

#include "sales/log_dates.h"

#include "platform/result.h"

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvandel {

// The fields of a log line in the order the decode job writes them.
enum class LogField : std::uint8_t { Date, Name, Company, Address, City, Email, Phone, Fax, Code };
inline constexpr std::size_t kLogFields = 9;

// How a line of the log reads.
enum class LineKind : std::uint8_t {
    Order,       // a line as the decode job writes it
    Unreadable,  // not in the decode job's form: another program's, or damaged
    Cut,         // the last line, without its line end: cut off, or still being written
};

inline constexpr DayNumber kNoDay = std::numeric_limits<DayNumber>::min();

// One line of the log. Its bytes stay in the log's buffer; the row holds where they are.
struct SaleRow {
    std::int64_t offset = 0;     // where the line starts in the log
    std::uint32_t length = 0;    // without its line end
    DayNumber day = kNoDay;      // its date, kNoDay when unreadable
    DayNumber sortDay = kNoDay;  // its date, or for one without, that of the line before
    LineKind kind = LineKind::Unreadable;
    // Each field's start and length within the line; a field the line lacks is empty.
    std::array<std::uint8_t, kLogFields> start{};
    std::array<std::uint8_t, kLogFields> size{};
};

// The e-mail log read for showing, and followed as it grows. Nothing here writes to it.
class SalesLog {
public:
    // What a Refresh changed.
    struct Change {
        bool reloaded = false;     // the log was replaced or shortened: every row is new
        std::size_t keptRows = 0;  // the rows before this index are as they were
    };

    SalesLog(std::string path, DateReader dates);

    // Reads what was added since the last call (everything the first time). A log that
    // does not exist is an empty one. A last line without its line end is read again
    // once more has come.
    platform::Result<Change> Refresh();

    // How the lines read from now on are dated: the notes may have grown with the log.
    void SetDates(DateReader dates) { dates_ = std::move(dates); }
    const std::string& Path() const { return path_; }
    const std::vector<SaleRow>& Rows() const { return rows_; }
    std::string_view Line(const SaleRow& row) const;
    std::string_view Field(const SaleRow& row, LogField field) const;

    // Splits one line (without its line end) at `offset` into a row; for tests and tools.
    static SaleRow ParseLine(std::string_view line, std::int64_t offset, const DateReader& dates);

private:
    void ParseFrom(std::size_t from);
    void Reset();

    std::string path_;
    DateReader dates_;
    std::string bytes_;  // the log from its start as far as read
    std::vector<SaleRow> rows_;
    DayNumber lastDay_ = kNoDay;
    std::uint64_t device_ = 0;
    std::uint64_t inode_ = 0;
    bool opened_ = false;
};

}  // namespace orvandel
