#pragma once

// Packs a runtime: the block that goes behind the launcher's image (header, manifest, the
// zstd archive of the files). Used at build time and by tests.

#include "portable/runtime_layout.h"

#include <filesystem>
#include <string>
#include <vector>

namespace portable {

// One file of the runtime: its place and mode, and where its bytes come from (a file on
// disk, or `content` when `source` is empty).
struct RuntimeSource {
    std::string path;
    std::uint32_t mode = 0644;
    std::filesystem::path source;
    std::string content;
};

struct CompressionSettings {
    int level = 19;
    int workers = 0;   // zstd's worker threads; 0 compresses in the calling thread
};

// The runtime block for these files, in this order.
platform::Result<std::string> PackRuntime(const std::vector<RuntimeSource>& files,
                                          const CompressionSettings& settings = {});

}  // namespace portable
