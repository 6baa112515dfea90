#include "sales/sales_log.h"

#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <utility>

namespace orvandel {
namespace {

// The decode job writes at most this many characters a line.
constexpr std::size_t kLineCapacity = 255;
// A tag value holds at most 127 bytes, so the job leaves a field out only once the line
// is at least 254 - 127 characters long; a shorter line with fields missing is not its.
constexpr std::size_t kShortenedLine = 127;

}  // namespace

SalesLog::SalesLog(std::string path, DateReader dates)
    : path_(std::move(path)), dates_(std::move(dates)) {}

std::string_view SalesLog::Line(const SaleRow& row) const {
    return std::string_view(bytes_).substr(static_cast<std::size_t>(row.offset), row.length);
}

std::string_view SalesLog::Field(const SaleRow& row, LogField field) const {
    const auto i = static_cast<std::size_t>(field);
    return Line(row).substr(row.start[i], row.size[i]);
}

SaleRow SalesLog::ParseLine(std::string_view line, std::int64_t offset, const DateReader& dates) {
    SaleRow row;
    row.offset = offset;
    row.length = static_cast<std::uint32_t>(line.size());
    if (line.empty() || line.size() > kLineCapacity) return row;

    std::array<std::size_t, kLogFields + 1> starts{};
    std::array<std::size_t, kLogFields + 1> ends{};
    std::size_t count = 1;
    starts[0] = 0;
    const auto tab = [&](std::size_t at) {
        if (count == starts.size()) return false;  // more fields than the job writes
        ends[count - 1] = at;
        starts[count++] = at + 1;
        return true;
    };
    std::size_t pos = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // Eight bytes at a time: the log is read whole when the window opens, and a search
        // call per field costs more than the field.
        constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
        for (; pos + 8 <= line.size(); pos += 8) {
            std::uint64_t word;
            std::memcpy(&word, line.data() + pos, 8);
            const std::uint64_t x = word ^ (kOnes * '\t');
            // A set high bit for each byte that is a tab; a byte just above a tab may be
            // marked too, so each mark is checked.
            for (std::uint64_t m = (x - kOnes) & ~x & (kOnes * 0x80); m != 0; m &= m - 1) {
                const std::size_t at = pos + static_cast<std::size_t>(std::countr_zero(m)) / 8;
                if (line[at] == '\t' && !tab(at)) return row;
            }
        }
    }
    for (; pos < line.size(); ++pos)
        if (line[pos] == '\t' && !tab(pos)) return row;
    ends[count - 1] = line.size();
    const auto set = [&](LogField field, std::size_t from) {
        const auto i = static_cast<std::size_t>(field);
        row.start[i] = static_cast<std::uint8_t>(starts[from]);
        row.size[i] = static_cast<std::uint8_t>(ends[from] - starts[from]);
    };
    if (count == kLogFields) {
        for (std::size_t i = 0; i < kLogFields; ++i) set(static_cast<LogField>(i), i);
    } else if (count >= 5 && line.size() >= kShortenedLine) {
        // A long line lost some of city, e-mail, telephone and fax, which did not fit; the
        // ones that did are in their order, and the product code is last (empty when it
        // did not fit either, the line then ending with a tab).
        for (std::size_t i = 0; i < 4; ++i) set(static_cast<LogField>(i), i);
        // The e-mail address is told by its "@": a long city left out is the likely case,
        // and the fields after the address are then one place to the left.
        const std::size_t last = count - 1;  // the product code's place
        std::size_t email = last;
        for (std::size_t i = 4; i < last && email == last; ++i)
            if (line.substr(starts[i], ends[i] - starts[i]).find('@') != std::string_view::npos)
                email = i;
        std::size_t next = 4;
        if (email != last) {
            if (email > 4) set(LogField::City, 4);
            set(LogField::Email, email);
            next = email + 1;
            for (LogField f : {LogField::Phone, LogField::Fax})
                if (next < last) set(f, next++);
        } else {
            for (LogField f : {LogField::City, LogField::Phone, LogField::Fax})
                if (next < last) set(f, next++);
        }
        set(LogField::Code, last);
    } else if (count >= 2 && count <= 4 && line.size() >= kLineCapacity - 1) {
        // Name, company and address filled the line, the last of them cut: nothing after
        // them fitted.
        for (std::size_t i = 0; i < count; ++i) set(static_cast<LogField>(i), i);
    } else {
        return row;
    }
    row.kind = LineKind::Order;
    if (auto day = dates.Read(line.substr(starts[0], ends[0] - starts[0]), offset)) row.day = *day;
    return row;
}

void SalesLog::Reset() {
    bytes_.clear();
    rows_.clear();
    lastDay_ = kNoDay;
}

void SalesLog::ParseFrom(std::size_t from) {
    std::size_t at = from;
    const char* const data = bytes_.data();
    // The desk's lines are a hundred bytes or so.
    rows_.reserve(rows_.size() + (bytes_.size() - from) / 64 + 1);
    while (at < bytes_.size()) {
        const void* found = std::memchr(data + at, '\n', bytes_.size() - at);
        const std::size_t end =
            found ? static_cast<std::size_t>(static_cast<const char*>(found) - data)
                  : bytes_.size();
        std::size_t lineEnd = end;
        if (found && lineEnd > at && data[lineEnd - 1] == '\r') --lineEnd;
        SaleRow row = ParseLine(std::string_view(data + at, lineEnd - at),
                                static_cast<std::int64_t>(at), dates_);
        if (!found) row.kind = LineKind::Cut;
        // The log is written in time order: a line without a date of its own sorts with
        // the one before it.
        if (row.day != kNoDay) lastDay_ = row.day;
        row.sortDay = row.day != kNoDay ? row.day : lastDay_;
        rows_.push_back(row);
        at = found ? end + 1 : end;
    }
}

platform::Result<SalesLog::Change> SalesLog::Refresh() {
    Change change;
    std::int64_t size = 0;
    platform::UniqueFd fd = platform::OpenRegularFile(path_, O_RDONLY, 0, &size);
    if (!fd) {
        if (errno != ENOENT) return platform::Error::FromErrno("Cannot read the e-mail log", path_);
        change.reloaded = opened_ && !rows_.empty();
        Reset();
        opened_ = true;
        return change;
    }
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0)
        return platform::Error::FromErrno("Cannot read the e-mail log", path_);
    // The desk only appends; a log replaced or shortened by another hand is read anew.
    const bool replaced = !opened_ || st.st_dev != device_ || st.st_ino != inode_ ||
                          size < static_cast<std::int64_t>(bytes_.size());
    device_ = st.st_dev;
    inode_ = st.st_ino;
    if (replaced) {
        change.reloaded = !bytes_.empty();
        Reset();
    }
    opened_ = true;
    if (size == static_cast<std::int64_t>(bytes_.size())) {
        change.keptRows = rows_.size();
        return change;
    }
    const std::size_t old = bytes_.size();
    bytes_.resize(static_cast<std::size_t>(size));
    const std::size_t got = platform::PreadAll(fd.Get(), static_cast<std::int64_t>(old),
                                               bytes_.data() + old, bytes_.size() - old);
    if (got != bytes_.size() - old) {
        bytes_.resize(old);
        return platform::Error::FromErrno("Cannot read the e-mail log", path_);
    }
    // A cut last line is read again with what followed it.
    std::size_t from = old;
    if (!rows_.empty() && rows_.back().kind == LineKind::Cut) {
        from = static_cast<std::size_t>(rows_.back().offset);
        rows_.pop_back();
        lastDay_ = rows_.empty() ? kNoDay : rows_.back().sortDay;
    }
    change.keptRows = rows_.size();
    ParseFrom(from);
    return change;
}

}  // namespace orvandel
