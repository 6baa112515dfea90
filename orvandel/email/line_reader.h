#pragma once

#include "platform/file_io.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace orvandel {

// Reads a text file line by line as the desk reads order files and boilerplates: at most
// 255 characters a line, the rest of a longer line skipped. CR, CR LF and a lone LF end a
// line (mail clients and editors here end lines with LF); Ctrl+Z ends the file.
class LineReader {
public:
    static constexpr size_t kLineCapacity = 255;

    LineReader() = default;
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // Opens a regular file for reading; false (and closed) otherwise. A folder whose name
    // matched the pattern does not open.
    bool Open(const std::filesystem::path& path);
    // Reads from `fd`, from its current position, without taking it over: its owner may
    // go on writing through it and closes it.
    void Read(int fd);
    void Close();

    // The next line, without its line end. False at the end of the file, at Ctrl+Z, or when
    // the file cannot be read (Failed() then tells).
    bool ReadLine(std::string& line);
    // Whether a read failed: the lines given so far are not the whole file.
    bool Failed() const { return failed_; }

    // Where the line given last began, counted in bytes from where reading began, and the
    // line end it had: "", "\r", "\n" or "\r\n".
    std::int64_t LineStart() const { return lineStart_; }
    std::string_view LineEnd() const;
    // Whether the last ReadLine found no more lines (the end of the file, or Ctrl+Z).
    bool AtEnd() const { return atEnd_; }
    // Where the Ctrl+Z that ended the file lies; -1 when none was met.
    std::int64_t CtrlZAt() const { return ctrlZAt_; }

private:
    // The next byte, or -1 at the end, at Ctrl+Z or on a read error.
    int Next();
    int Peek();
    bool Fill();

    platform::UniqueFd owned_;
    int fd_ = -1;  // the descriptor read: owned_, or a borrowed one
    bool ended_ = false;
    bool failed_ = false;
    bool atEnd_ = false;
    std::int64_t base_ = 0;  // where buf_ begins
    std::int64_t lineStart_ = 0;
    std::int64_t ctrlZAt_ = -1;
    int lineEnd_ = 0;  // 0 none, 1 CR, 2 LF, 3 CR LF
    size_t pos_ = 0;
    size_t len_ = 0;
    char buf_[16384];
};

}  // namespace orvandel
