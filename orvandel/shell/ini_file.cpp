/*
 * Keeps an initialisation file as a list of lines and works on that list directly, so lines it
 * does not understand survive a rewrite. Load passes the file's text to Parse; Get and Set walk
 * the lines from the top, tracking whether the last header seen names the wanted section. Changes
 * stay in memory, and Text joins the lines again for the caller.
 */
#include "shell/ini_file.h"

#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

namespace orvandel {
namespace {

std::string_view Trim(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// Folds only the letters a to z, so the result does not depend on the locale; bytes outside ASCII
// must match exactly.
bool SameNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto up = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; };
               return up(x) == up(y);
           });
}

// The section name of a "[name]" line, or nothing.
std::optional<std::string_view> SectionOf(std::string_view line) {
    line = Trim(line);
    if (line.size() < 2 || line.front() != '[') return std::nullopt;
    const auto close = line.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    // What follows the bracket is ignored, and blanks inside it do not count: "[ Main ] x" names
    // "Main".
    return Trim(line.substr(1, close - 1));
}

// The key of a "key=value" line, or nothing.
std::optional<std::string_view> KeyOf(std::string_view line) {
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    const auto t = Trim(line);
    if (!t.empty() && t.front() == ';') return std::nullopt;
    return Trim(line.substr(0, eq));
}

}  // namespace

bool IniFile::Load(const std::filesystem::path& path) {
    lines_.clear();
    // Opened without waiting, so a FIFO in its place cannot block the desk, and read only
    // when it is a regular file.
    const platform::Result<std::string> text = platform::ReadSmallFile(path);
    if (!text) return false;
    Parse(*text);
    return true;
}

void IniFile::Parse(std::string_view text) {
    lines_.clear();
    size_t pos = 0;
    while (pos < text.size()) {
        // CR LF, a lone CR and a lone LF each end one line, so "a\r\n\r\nb" gives "a", "" and "b".
        // A break at the very end of the text adds no empty line.
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = text.size();
        lines_.emplace_back(text.substr(pos, end - pos));
        pos = end;
        if (pos < text.size() && text[pos] == '\r') ++pos;
        if (pos < text.size() && text[pos] == '\n') ++pos;
    }
}

std::optional<std::string> IniFile::Get(std::string_view section, std::string_view key) const {
    bool in = false;
    for (const auto& line : lines_) {
        if (auto s = SectionOf(line)) {
            in = SameNoCase(*s, section);
            continue;
        }
        // Entries before the first header belong to no section and are never found.
        if (!in) continue;
        if (auto k = KeyOf(line); k && SameNoCase(*k, key)) {
            return std::string(Trim(std::string_view(line).substr(line.find('=') + 1)));
        }
    }
    return std::nullopt;
}

void IniFile::Set(std::string_view section, std::string_view key, std::string_view value) {
    std::string entry = std::string(key) + "=" + std::string(value);
    bool in = false;
    std::optional<size_t> lastInSection;  // insertion point: after the section's last entry
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (auto s = SectionOf(lines_[i])) {
            // The first section of that name ends here. An entry added to it stands before any
            // later section of the same name, so Get finds it first.
            if (in) break;
            in = SameNoCase(*s, section);
            if (in) lastInSection = i;
            continue;
        }
        if (!in) continue;
        if (auto k = KeyOf(lines_[i]); k && SameNoCase(*k, key)) {
            lines_[i] = entry;
            return;
        }
        // Blank lines do not move the insertion point: a new key goes right below the last entry,
        // above the gap before the next header.
        if (!Trim(lines_[i]).empty()) lastInSection = i;
    }
    if (lastInSection) {
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(*lastInSection + 1), entry);
        return;
    }
    if (!lines_.empty() && !Trim(lines_.back()).empty()) lines_.emplace_back();
    lines_.push_back("[" + std::string(section) + "]");
    lines_.push_back(entry);
}

std::string IniFile::Text() const {
    std::string out;
    for (const auto& line : lines_) out += line + "\r\n";
    return out;
}

}  // namespace orvandel
