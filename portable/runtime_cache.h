#pragma once

// The cache of unpacked runtimes: one folder per runtime, named after its hash, under
// $XDG_CACHE_HOME/orvandel-kit (else ~/.cache/orvandel-kit). A runtime is unpacked into a
// hidden new folder, synced, and renamed into place, all under a lock, so a runtime folder
// that bears the name is always whole: two launchers started at once unpack it once, and a
// launcher killed half-way leaves only a hidden folder that the next one removes.

#include "portable/runtime_layout.h"

#include <filesystem>
#include <vector>

namespace portable {

// The folder that holds the cached runtimes, from the environment's values (either may be
// null). An XDG_CACHE_HOME that is not absolute is ignored, as the XDG rules say. An Error
// when there is neither.
platform::Result<std::filesystem::path> RuntimeCacheRoot(const char* xdgCacheHome, const char* home);

// Every file of the manifest stands in `folder` as a regular file of its size.
bool IsCompleteRuntime(const std::filesystem::path& folder, const std::vector<RuntimeFile>& files);

// The folder of the runtime that the open file `fd` carries, unpacked under `root` unless a
// complete copy is there already; a damaged copy (a file missing or of another size) is
// unpacked anew and put in its place. An Error names the folder it failed on and the
// system's reason (ENOSPC for a full disk); a runtime whose bytes do not match its hash is
// an Error with reason EILSEQ, and nothing of it stays.
platform::Result<std::filesystem::path> EnsureRuntime(int fd, const RuntimeLayout& layout,
                                                      const std::filesystem::path& root);

}  // namespace portable
