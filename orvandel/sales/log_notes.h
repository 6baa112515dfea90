#pragma once

#include "platform/file_io.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvandel {

// What the decode job notes beside the e-mail log so that the log can be read back: the
// short date format its lines were written in, and the order file each line came from.
// "emaillog.notes" in the data folder, lines ended by CR LF:
//   "date" TAB offset TAB locale TAB pattern   from this log offset on, dates follow pattern
//   "order" TAB offset TAB path                the log line at offset came from this file
// The log itself stays as it always was; these notes only help to read it.
inline constexpr std::string_view kLogNotesName = "emaillog.notes";

// The short date format of the day, as the window system names it: the locale's name and
// the pattern in its notation (Windows-1252 bytes, as the dates go into the log).
struct ShortDateStyle {
    std::string locale;
    std::string pattern;
};

struct DateNote {
    std::int64_t offset = 0;
    ShortDateStyle style;
};
struct OrderNote {
    std::int64_t offset = 0;
    std::string path;
};
struct LogNotes {
    std::vector<DateNote> dates;    // in the order written, so by offset
    std::vector<OrderNote> orders;  // likewise
    // The order file of the log line at `offset`; empty when none was noted.
    std::string OrderAt(std::int64_t offset) const;
};

// Reads the notes; a missing or unreadable file gives none, and a line that does not read
// (cut by a killed job) is passed over.
LogNotes ReadLogNotes(const std::string& path);

// Notes one decode job's log lines. Failures are not reported: without its notes the log
// still reads, only less well.
class LogNotesWriter {
public:
    // The log line just written at `offset` came from `orderPath` and carries today's date
    // in `style`; the style is noted once a job, before its first line.
    void NoteLine(const std::string& notesPath, std::int64_t offset, const ShortDateStyle& style,
                  const std::string& orderPath);

private:
    bool Write(std::string_view line);

    platform::UniqueFd fd_;
    bool opened_ = false;
    bool endsLine_ = true;
    bool styleNoted_ = false;
};

}  // namespace orvandel
