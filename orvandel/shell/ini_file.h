#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvandel {

// An initialisation file: "[section]" headers and key=value lines. Sections and keys are
// found without regard to case; every other line, section and key is kept as it stood, so
// writing one key leaves the rest of the file alone.
class IniFile {
public:
    // Reads the file; false when it does not exist, is not a regular file or cannot be read
    // (the object is empty then).
    bool Load(const std::filesystem::path& path);
    void Parse(std::string_view text);

    std::optional<std::string> Get(std::string_view section, std::string_view key) const;
    // Replaces the key's value, or adds the key at the end of its section, or the section
    // at the end of the file.
    void Set(std::string_view section, std::string_view key, std::string_view value);

    // The whole file, every line ended with CR LF.
    std::string Text() const;

private:
    std::vector<std::string> lines_;
};

}  // namespace orvandel
