#pragma once

// The runtime a portable unlocker carries: the Qt unlocker and the libraries and plugins it
// runs with, packed behind the launcher's own image. From the start of the file:
//
//   launcher image | header (64 bytes) | manifest | archive | payload of the plain layout
//
// The header says how long the manifest and the archive are and holds the XXH3-128 hash of
// both; the manifest lists every file of the runtime (path, size, mode) so that a cached copy
// can be checked without unpacking; the archive is one zstd stream of the files' bytes in
// the manifest's order. The payload stays last, where the unlocker looks for it.

#include "platform/result.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace portable {

inline constexpr std::string_view kRuntimeMagic{"KITRUNT1", 8};
inline constexpr std::size_t kRuntimeHeaderSize = 64;

using RuntimeHash = std::array<unsigned char, 16>;

struct RuntimeHeader {
    std::uint64_t manifestSize = 0;
    std::uint64_t archiveSize = 0;
    std::uint64_t unpackedSize = 0;   // the files' sizes added up
    RuntimeHash hash{};               // XXH3-128 over manifest and archive, low half first
};

struct RuntimeFile {
    std::string path;         // relative, "/" separated
    std::uint64_t size = 0;
    std::uint32_t mode = 0644;
};

// Where a file's runtime lies and what it holds.
struct RuntimeLayout {
    std::uint64_t headerAt = 0;   // the launcher image's end
    RuntimeHeader header;
    std::vector<RuntimeFile> files;
    std::uint64_t manifestAt = 0;
    std::uint64_t archiveAt = 0;
    std::uint64_t end = 0;        // the first byte after the archive
};

std::string EncodeHeader(const RuntimeHeader& header);
// Nothing when the bytes are not a runtime header.
bool DecodeHeader(std::string_view bytes, RuntimeHeader& header);

std::string EncodeManifest(const std::vector<RuntimeFile>& files);
// Refuses a manifest that is cut short, that names a path outside the runtime's folder
// ("..", an absolute path, an empty part) or the same path twice, or whose sizes do not add
// up to `unpackedSize`.
platform::Result<std::vector<RuntimeFile>> DecodeManifest(std::string_view bytes,
                                                          std::uint64_t unpackedSize);

// A runtime path is plain: parts of letters, digits and "._+-", none of them "." or "..".
bool IsPlainRuntimePath(std::string_view path);

// The end of the ELF image at the start of the open file: the furthest of its headers,
// section headers and segments. Nothing when the file does not start with a 64-bit ELF
// header.
std::optional<std::uint64_t> ElfImageEnd(int fd);

// The runtime behind the ELF image of the open file, its manifest read and checked. An
// Error whose reason is ENOENT when the file carries no runtime (a plain unlocker).
platform::Result<RuntimeLayout> ReadRuntimeLayout(int fd, std::uint64_t fileSize);

// The hash as 32 lower-case hexadecimal digits: the name of the runtime's cache folder.
std::string HashHex(const RuntimeHash& hash);

// XXH3-128 over bytes handed in pieces; the digest is stored low half first.
class RuntimeHasher {
public:
    RuntimeHasher();
    ~RuntimeHasher();
    RuntimeHasher(const RuntimeHasher&) = delete;
    RuntimeHasher& operator=(const RuntimeHasher&) = delete;
    void Update(const void* data, std::size_t size);
    RuntimeHash Digest() const;

private:
    void* state_;
};

// XXH3-128 of everything from `from` up to `to` in the open file; an Error on a short read.
platform::Result<RuntimeHash> HashRange(int fd, std::uint64_t from, std::uint64_t to);

}  // namespace portable
