#pragma once

// The packer's side of portable unlockers: the portable blank beside a plain one, and the
// runtime a portable unlocker carries in front of its payload.

#include "platform/result.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace packager {

inline constexpr const char* kPortableBlankName = "unlocker-blank-portable";

// What a file's runtime is, when it has one.
struct RuntimeReport {
    bool portable = false;     // the file carries a runtime behind its launcher
    std::string problem;       // empty when the runtime is whole and matches its hash
    std::uint64_t end = 0;     // where the runtime ends: a payload starts here or later
    std::size_t files = 0;
    std::uint64_t unpackedSize = 0;
    std::string hash;          // XXH3-128, the name of its cache folder
};

RuntimeReport CheckRuntime(const std::filesystem::path& file);

// The portable blank to pack for `blank`: `blank` itself when it is one, else the portable
// blank beside it. A refusal when there is none.
platform::Result<std::filesystem::path> PortableBlank(const std::filesystem::path& blank);

// "runtime: portable, 70 files, 64031942 bytes unpacked, XXH3-128 d62d..."
std::string RuntimeLine(const RuntimeReport& report);

}  // namespace packager
