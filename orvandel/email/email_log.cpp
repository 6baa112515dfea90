// The e-mail log: one line per order met by a decode run, each on disk as soon as its order
// is decoded.
#include "email/email.h"
#include "shell/desk_settings.h"

#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace orvandel {

bool TEmail::OpenLog() {
    CloseLog();
    LogName = settings_.Data + "emaillog.txt";
    struct stat st {};
    if (::stat(LogName.c_str(), &st) != 0) {
        int fd = ::open(LogName.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            ui_.Message("Error creating Email log file");
            return false;
        }
        ::close(fd);
    }
    LogFile = ::open(LogName.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (LogFile < 0) {
        ui_.Message("Error opening Email log file");
        return false;
    }
    return true;
}

bool TEmail::WriteLogLine(const std::string& line) {
    if (LogFile < 0) return false;
    struct stat st {};
    const bool sized = ::fstat(LogFile, &st) == 0;
    if (platform::WriteAll(LogFile, line + "\r\n")) return true;
    // A half line would run into the next order's line.
    if (sized && ::ftruncate(LogFile, st.st_size) != 0) {}
    return false;
}

void TEmail::CloseLog() {
    if (LogFile >= 0) ::close(LogFile);
    LogFile = -1;
}

}  // namespace orvandel
