/*
 * Keeps the notes file beside the log: LogNotesWriter appends tab-separated lines to it, and
 * ReadLogNotes turns them back into lists that OrderAt searches by offset. The writer opens the
 * file at its first NoteLine and stays with it, so a later call with another path still writes to
 * the first. A failed open is not tried again.
 */
#include "sales/log_notes.h"

#include <fcntl.h>

#include <algorithm>
#include <charconv>

namespace orvandel {
namespace {

bool ReadOffset(std::string_view text, std::int64_t& value) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole field has to be a number: "12x", a negative value or one too large for 64 bits is
    // refused.
    return ec == std::errc() && end == text.data() + text.size() && value >= 0;
}

// The text up to the next tab, and the rest after it.
std::string_view Field(std::string_view& rest) {
    const std::size_t tab = rest.find('\t');
    const std::string_view field = rest.substr(0, tab);
    rest = tab == std::string_view::npos ? std::string_view() : rest.substr(tab + 1);
    return field;
}

// A line break inside a value would split its note in two when read back.
bool Clean(std::string_view text) { return text.find_first_of("\r\n") == std::string_view::npos; }

}  // namespace

std::string LogNotes::OrderAt(std::int64_t offset) const {
    // The binary search needs rising offsets, which ReadLogNotes ensures. With notes at 100 and
    // 250, a search for 200 lands on 250, is not equal and gives an empty path.
    const auto it =
        std::lower_bound(orders.begin(), orders.end(), offset,
                         [](const OrderNote& n, std::int64_t at) { return n.offset < at; });
    return it != orders.end() && it->offset == offset ? it->path : std::string();
}

LogNotes ReadLogNotes(const std::string& path) {
    LogNotes notes;
    const platform::UniqueFd fd = platform::OpenRegularFile(path, O_RDONLY);
    std::string bytes;
    if (!fd || !platform::ReadAll(fd.Get(), bytes)) return notes;
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t end = bytes.find('\n', at);
        // A last line without its line end was cut off while it was written.
        if (end == std::string::npos) break;
        std::string_view line(bytes.data() + at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::string_view rest = line;
        const std::string_view kind = Field(rest);
        std::int64_t offset = 0;
        if (!ReadOffset(Field(rest), offset)) continue;
        // The path is all that remains of the line, so it may itself hold tabs.
        if (kind == "order" && !rest.empty()) {
            // Drops a note that does not lie past the last one kept; of two with the same offset,
            // the first stays.
            if (!notes.orders.empty() && notes.orders.back().offset >= offset) continue;
            notes.orders.push_back({offset, std::string(rest)});
        } else if (kind == "date") {
            const std::string_view locale = Field(rest);
            if (rest.empty()) continue;
            notes.dates.push_back({offset, {std::string(locale), std::string(rest)}});
        }
    }
    return notes;
}

bool LogNotesWriter::Write(std::string_view line) {
    if (!fd_) return false;
    // After a broken write the line end goes first, so the fragment becomes a line of its own and
    // does not spoil this note.
    std::string bytes = endsLine_ ? std::string() : std::string("\r\n");
    bytes.append(line).append("\r\n");
    if (!platform::WriteAll(fd_.Get(), bytes)) {
        endsLine_ = false;  // what went, if any, is no whole line
        return false;
    }
    endsLine_ = true;
    return true;
}

void LogNotesWriter::NoteLine(const std::string& notesPath, std::int64_t offset,
                              const ShortDateStyle& style, const std::string& orderPath) {
    if (!opened_) {
        opened_ = true;
        std::int64_t size = 0;
        fd_ = platform::OpenRegularFile(notesPath, O_RDWR | O_APPEND | O_CREAT, 0600, &size);
        char last = '\n';
        // An empty file, or one whose last byte cannot be read, counts as ending in a full line.
        if (fd_ && size > 0 && platform::PreadAll(fd_.Get(), size - 1, &last, 1) != 1) last = '\n';
        endsLine_ = last == '\n';
    }
    const std::string at = std::to_string(offset);
    // A tab in the locale would shift the pattern into the wrong field. If the write fails,
    // styleNoted_ stays false and the next log line tries again with its own offset.
    if (!styleNoted_ && !style.pattern.empty() && Clean(style.locale + style.pattern) &&
        style.locale.find('\t') == std::string::npos)
        styleNoted_ = Write("date\t" + at + "\t" + style.locale + "\t" + style.pattern);
    if (!orderPath.empty() && Clean(orderPath)) Write("order\t" + at + "\t" + orderPath);
}

}  // namespace orvandel
