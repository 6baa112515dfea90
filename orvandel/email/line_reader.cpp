/*
 * Cuts the bytes of a descriptor into lines through one fixed buffer. ReadLine takes bytes from
 * Next, which steps past what Peek shows, and Peek calls Fill when the buffer is used up. A short
 * read or a Ctrl+Z sets ended_, after which Fill refuses, so the end holds until Read or Open
 * starts over.
 */
#include "email/line_reader.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace orvandel {
namespace {

constexpr int kCtrlZ = 26;

}  // namespace

LineReader::~LineReader() = default;

bool LineReader::Open(const std::filesystem::path& path) {
    Close();
    // Only a regular file is an order, and a FIFO in the folder must not hang the job.
    platform::UniqueFd fd = platform::OpenRegularFile(path, O_RDONLY);
    if (!fd) return false;
    Read(fd.Get());
    // Handed over only after Read, whose call to Close resets owned_ and would close this very
    // descriptor.
    owned_ = std::move(fd);
    return true;
}

void LineReader::Read(int fd) {
    Close();
    fd_ = fd;
    ended_ = failed_ = atEnd_ = false;
    pos_ = len_ = 0;
    base_ = lineStart_ = 0;
    ctrlZAt_ = -1;
    lineEnd_ = 0;
}

void LineReader::Close() {
    owned_.Reset();
    fd_ = -1;
}

bool LineReader::Fill() {
    if (ended_ || fd_ < 0) return false;
    base_ += static_cast<std::int64_t>(len_);
    // A stale errno would make a plain end of file look like a failed read.
    errno = 0;
    const size_t n = platform::ReadFull(fd_, buf_, sizeof buf_);
    if (n < sizeof buf_) {
        // Short: the end of the file, or an error when errno tells one.
        ended_ = true;
        failed_ = errno != 0;
    }
    pos_ = 0;
    len_ = n;
    return n > 0;
}

int LineReader::Peek() {
    if (pos_ == len_ && !Fill()) return -1;
    int c = static_cast<unsigned char>(buf_[pos_]);
    if (c == kCtrlZ) {
        ctrlZAt_ = base_ + static_cast<std::int64_t>(pos_);
        ended_ = true;
        // Emptying the buffer sends later calls to Fill, which ended_ stops, so bytes after Ctrl+Z
        // never come out.
        pos_ = len_ = 0;
        return -1;
    }
    return c;
}

int LineReader::Next() {
    int c = Peek();
    if (c >= 0) ++pos_;
    return c;
}

bool LineReader::ReadLine(std::string& line) {
    line.clear();
    const std::int64_t start = base_ + static_cast<std::int64_t>(pos_);
    int c = Next();
    if (c < 0) {
        atEnd_ = true;
        return false;
    }
    lineStart_ = start;
    while (c >= 0 && c != '\r' && c != '\n') {
        if (line.size() < kLineCapacity) line.push_back(static_cast<char>(c));
        c = Next();
    }
    lineEnd_ = c == '\n' ? 2 : c == '\r' ? 1 : 0;
    // Peek may refill here, so a CR LF split between two buffers still counts as one line end.
    if (c == '\r' && Peek() == '\n') {
        Next();
        lineEnd_ = 3;
    }
    return true;
}

std::string_view LineReader::LineEnd() const {
    static constexpr std::string_view kEnds[] = {"", "\r", "\n", "\r\n"};
    return kEnds[lineEnd_];
}

}  // namespace orvandel
