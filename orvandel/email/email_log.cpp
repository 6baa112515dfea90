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
    logName_ = settings_.Data + "emaillog.txt";
    struct stat st {};
    if (::stat(logName_.c_str(), &st) != 0) {
        if (!platform::OpenFd(logName_, O_WRONLY | O_CREAT, 0644)) {
            ui_.Message("Error creating Email log file");
            return false;
        }
    }
    // A FIFO or a folder in its place is no log, and must not hang the job.
    logFile_ = platform::OpenRegularFile(logName_, O_RDWR | O_APPEND);
    if (!logFile_) {
        ui_.Message("Error opening Email log file");
        return false;
    }
    return true;
}

bool TEmail::WriteLogLine(const std::string& line) {
    if (!logFile_) return false;
    struct stat st {};
    const bool sized = ::fstat(logFile_.Get(), &st) == 0;
    // A last line that a killed run left without its line end is ended first, so the new
    // line is not glued onto it.
    char lastByte = '\n';
    if (sized && st.st_size > 0 &&
        platform::PreadAll(logFile_.Get(), st.st_size - 1, &lastByte, 1) != 1)
        lastByte = '\n';
    const std::string bytes = (lastByte == '\n' ? "" : "\r\n") + line + "\r\n";
    if (platform::WriteAll(logFile_.Get(), bytes)) return true;
    // A half line would run into the next order's line.
    if (sized && ::ftruncate(logFile_.Get(), st.st_size) != 0) {}
    return false;
}

}  // namespace orvandel
