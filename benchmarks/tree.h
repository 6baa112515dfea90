#pragma once
// Product trees for the install and pack benchmarks, made once per run.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace bench {

// `files` files of `fileSize` bytes in 20 folders (d100/f1000.dat ...), each file's bytes
// its own, written through one buffer so that the launcher's memory stays small.
void MakeTree(const std::filesystem::path& root, int files, std::size_t fileSize);

// The demonstration product's settings, description and logo over `items`, as a product
// file for unlocker-pack written into `folder`; returns its path.
std::filesystem::path DemoProductFile(const std::filesystem::path& items,
                                      const std::filesystem::path& folder);
// The command that packs the product file into the 1024 build of the unlocker.
std::vector<std::string> PackCommand(const std::filesystem::path& productFile,
                                     const std::filesystem::path& unlocker);
// The demonstration product's settings, description and logo over `items`, packed by the
// real unlocker-pack into the 1024 build of the unlocker; returns the packed program.
std::filesystem::path PackDemoProduct(const std::filesystem::path& items,
                                      const std::filesystem::path& folder);

}  // namespace bench
