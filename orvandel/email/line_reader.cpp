#include "email/line_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace orvandel {
namespace {

constexpr int kCtrlZ = 26;

}  // namespace

LineReader::~LineReader() { Close(); }

bool LineReader::Open(const std::filesystem::path& path) {
    Close();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    unread_ = ended_ = failed_ = false;
    pos_ = len_ = 0;
    return true;
}

void LineReader::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    unread_ = false;
}

void LineReader::UnreadLine(std::string line) {
    unreadLine_ = std::move(line);
    unread_ = true;
}

bool LineReader::Fill() {
    if (ended_ || fd_ < 0) return false;
    for (;;) {
        ssize_t n = ::read(fd_, buf_, sizeof buf_);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            failed_ = n < 0;
            ended_ = true;
            return false;
        }
        pos_ = 0;
        len_ = static_cast<size_t>(n);
        return true;
    }
}

int LineReader::Peek() {
    if (pos_ == len_ && !Fill()) return -1;
    int c = static_cast<unsigned char>(buf_[pos_]);
    if (c == kCtrlZ) {
        ended_ = true;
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
    if (unread_) {
        unread_ = false;
        line = std::move(unreadLine_);
        return true;
    }
    line.clear();
    int c = Next();
    if (c < 0) return false;
    while (c >= 0 && c != '\r' && c != '\n') {
        if (line.size() < kLineCapacity) line.push_back(static_cast<char>(c));
        c = Next();
    }
    if (c == '\r' && Peek() == '\n') Next();
    return true;
}

}  // namespace orvandel
