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

bool DecodeRun::OpenLog() {
    CloseLog();
    logName_ = DataFolder(settings_) + "emaillog.txt";
    // Created when missing, private: it holds every customer's name, address and telephone.
    // A FIFO or a folder in its place is no log, and must not hang the job.
    logFile_ = platform::OpenRegularFile(logName_, O_RDWR | O_APPEND | O_CREAT, 0600, &logSize_);
    if (!logFile_) {
        struct stat st {};
        ui_.Message(::stat(logName_.c_str(), &st) == 0 ? "Error opening Email log file"
                                                       : "Error creating Email log file");
        return false;
    }
    CheckLogEnd();
    return true;
}

void DecodeRun::CheckLogEnd() {
    char lastByte = '\n';
    if (logSize_ > 0 && platform::PreadAll(logFile_.Get(), logSize_ - 1, &lastByte, 1) != 1)
        lastByte = '\n';
    logEndsLine_ = lastByte == '\n';
}

bool DecodeRun::WriteLogLine(const std::string& line) {
    if (!logFile_) return false;
    // A last line that a killed run left without its line end is ended first, so the new
    // line is not glued onto it.
    const std::string bytes = (logEndsLine_ ? "" : "\r\n") + line + "\r\n";
    if (platform::WriteAll(logFile_.Get(), bytes)) {
        lineAt_ = logSize_ + (logEndsLine_ ? 0 : 2);
        logSize_ += static_cast<std::int64_t>(bytes.size());
        logEndsLine_ = true;
        return true;
    }
    // A half line would run into the next order's line.
    if (::ftruncate(logFile_.Get(), static_cast<off_t>(logSize_)) != 0) {
        // What is left at the end is unknown now: look again before the next line.
        struct stat st {};
        if (::fstat(logFile_.Get(), &st) == 0) logSize_ = st.st_size;
        CheckLogEnd();
    }
    return false;
}

}  // namespace orvandel
