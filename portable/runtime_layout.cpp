/*
 * Writes and reads the block that sits behind an ELF image: a fixed header, a list of files and an
 * archive. ReadRuntimeLayout finds the image's end, decodes the header there, checks its sizes
 * against the file, then decodes the list, so the offsets it returns lie inside the file. It
 * neither unpacks the archive nor compares it with the hash. The encoders and decoders share one
 * little-endian format and must change together.
 */
#include "portable/runtime_layout.h"

#include "platform/file_io.h"

#include <xxhash.h>

#include <cerrno>
#include <new>
#include <set>

namespace portable {
namespace {

void PutU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void PutU64(std::string& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
// Gathers `width` bytes from the last down to the first, so the bytes 02 01 give 0x0102. The
// unsigned cast keeps a byte of 0x80 or more from spreading its sign over the higher bits. Nothing
// is bounds-checked here; callers check the length first.
std::uint64_t GetLe(std::string_view bytes, std::size_t at, int width) {
    std::uint64_t v = 0;
    for (int i = width - 1; i >= 0; --i)
        v = v << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return v;
}

platform::Error Damaged(std::string what) {
    return platform::Error{std::move(what), {}, std::make_error_code(std::errc::illegal_byte_sequence)};
}

}  // namespace

std::string EncodeHeader(const RuntimeHeader& header) {
    std::string out(kRuntimeMagic);
    PutU64(out, header.manifestSize);
    PutU64(out, header.archiveSize);
    PutU64(out, header.unpackedSize);
    out.append(reinterpret_cast<const char*>(header.hash.data()), header.hash.size());
    // The fields take 8 + 3 * 8 + 16 = 48 bytes; zeros fill the other 16, which DecodeHeader does
    // not look at.
    out.resize(kRuntimeHeaderSize, '\0');
    return out;
}

bool DecodeHeader(std::string_view bytes, RuntimeHeader& header) {
    if (bytes.size() < kRuntimeHeaderSize || bytes.substr(0, kRuntimeMagic.size()) != kRuntimeMagic)
        return false;
    header.manifestSize = GetLe(bytes, 8, 8);
    header.archiveSize = GetLe(bytes, 16, 8);
    header.unpackedSize = GetLe(bytes, 24, 8);
    for (std::size_t i = 0; i < header.hash.size(); ++i)
        header.hash[i] = static_cast<unsigned char>(bytes[32 + i]);
    return true;
}

std::string EncodeManifest(const std::vector<RuntimeFile>& files) {
    std::string out;
    PutU32(out, static_cast<std::uint32_t>(files.size()));
    for (const RuntimeFile& f : files) {
        PutU32(out, f.mode);
        PutU64(out, f.size);
        PutU32(out, static_cast<std::uint32_t>(f.path.size()));
        out += f.path;
    }
    return out;
}

bool IsPlainRuntimePath(std::string_view path) {
    if (path.empty() || path.size() > 1024) return false;
    std::size_t start = 0;
    // With `<=` a trailing slash is caught: for "a/" the second pass starts at 2, the size, and
    // finds an empty part. After a last part with no slash behind it, `start` becomes size + 1 and
    // the loop ends.
    while (start <= path.size()) {
        const std::size_t slash = std::min(path.find('/', start), path.size());
        const std::string_view part = path.substr(start, slash - start);
        if (part.empty() || part == "." || part == "..") return false;
        for (const char c : part) {
            const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                               (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '+' || c == '-';
            if (!plain) return false;
        }
        start = slash + 1;
    }
    return true;
}

platform::Result<std::vector<RuntimeFile>> DecodeManifest(std::string_view bytes,
                                                          std::uint64_t unpackedSize) {
    if (bytes.size() < 4) return Damaged("the runtime's list of files is cut short");
    const std::uint64_t count = GetLe(bytes, 0, 4);
    std::vector<RuntimeFile> files;
    std::set<std::string_view> seen;
    std::size_t at = 4;
    std::uint64_t total = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        // `at` stays within bytes.size(), so the subtraction cannot wrap. An entry is 16 fixed
        // bytes (mode 4, size 8, path length 4) and then the path: a list holding just "a/b" takes
        // 4 + 16 + 3 = 23 bytes.
        if (bytes.size() - at < 16) return Damaged("the runtime's list of files is cut short");
        RuntimeFile f;
        f.mode = static_cast<std::uint32_t>(GetLe(bytes, at, 4)) & 0777;
        f.size = GetLe(bytes, at + 4, 8);
        const std::uint64_t length = GetLe(bytes, at + 12, 4);
        at += 16;
        if (bytes.size() - at < length) return Damaged("the runtime's list of files is cut short");
        const std::string_view path = bytes.substr(at, static_cast<std::size_t>(length));
        at += static_cast<std::size_t>(length);
        if (!IsPlainRuntimePath(path) || !seen.insert(path).second)
            return Damaged("the runtime's list of files names a bad path");
        // `total` stays at or below `unpackedSize`, so this form cannot overflow as a sum could.
        // With 100 expected and 70 counted, a file of 31 is refused.
        if (f.size > unpackedSize - total) return Damaged("the runtime's file sizes do not add up");
        total += f.size;
        f.path = std::string(path);
        files.push_back(std::move(f));
    }
    if (at != bytes.size() || total != unpackedSize)
        return Damaged("the runtime's file sizes do not add up");
    return files;
}

std::optional<std::uint64_t> ElfImageEnd(int fd) {
    char h[64];
    if (platform::PreadAll(fd, 0, h, sizeof h) != sizeof h) return std::nullopt;
    const std::string_view e(h, sizeof h);
    // The literal is split because the E would otherwise be read as part of the hex escape. Byte 4
    // must say 64-bit (2) and byte 5 little-endian (1), since the field offsets and GetLe below
    // rely on both.
    if (e.substr(0, 4) != "\x7f" "ELF" || h[4] != 2 || h[5] != 1) return std::nullopt;
    const std::uint64_t phoff = GetLe(e, 32, 8), shoff = GetLe(e, 40, 8);
    const std::uint64_t ehsize = GetLe(e, 52, 2), phentsize = GetLe(e, 54, 2),
                        phnum = GetLe(e, 56, 2), shentsize = GetLe(e, 58, 2), shnum = GetLe(e, 60, 2);
    std::uint64_t end = std::max<std::uint64_t>(ehsize, 64);
    end = std::max(end, shoff + shnum * shentsize);
    end = std::max(end, phoff + phnum * phentsize);
    // A 64-bit program header has 56 bytes, so its file offset (at 8) and size in the file (at 32)
    // lie inside each entry read. Segments count because their bytes can reach beyond the header
    // tables, as in an image without section headers.
    if (phentsize >= 56 && phnum > 0) {
        std::string ph(static_cast<std::size_t>(phnum * phentsize), '\0');
        if (platform::PreadAll(fd, static_cast<std::int64_t>(phoff), ph.data(), ph.size()) != ph.size())
            return std::nullopt;
        for (std::uint64_t i = 0; i < phnum; ++i) {
            const std::size_t p = static_cast<std::size_t>(i * phentsize);
            end = std::max(end, GetLe(ph, p + 8, 8) + GetLe(ph, p + 32, 8));
        }
    }
    return end;
}

platform::Result<RuntimeLayout> ReadRuntimeLayout(int fd, std::uint64_t fileSize) {
    // Returned until a header is recognised. Sizes that do not fit after that are reported as
    // damage, so a caller can tell an image with nothing behind it from a broken block.
    const platform::Error none{"the file carries no runtime", {}, std::make_error_code(std::errc::no_such_file_or_directory)};
    const std::optional<std::uint64_t> imageEnd = ElfImageEnd(fd);
    if (!imageEnd || *imageEnd > fileSize || fileSize - *imageEnd < kRuntimeHeaderSize) return none;
    RuntimeLayout layout;
    layout.headerAt = *imageEnd;
    std::string header(kRuntimeHeaderSize, '\0');
    if (platform::PreadAll(fd, static_cast<std::int64_t>(layout.headerAt), header.data(), header.size()) !=
            header.size() ||
        !DecodeHeader(header, layout.header))
        return none;
    const RuntimeHeader& h = layout.header;
    layout.manifestAt = layout.headerAt + kRuntimeHeaderSize;
    const std::uint64_t room = fileSize - layout.manifestAt;
    // Each size is compared with the room still left, so huge values cannot wrap: with 1000 bytes
    // of room and a list of 300, an archive of 701 is refused. The 16 MiB cap bounds the
    // allocation below.
    if (h.manifestSize > room || h.archiveSize > room - h.manifestSize || h.manifestSize > (1u << 24))
        return Damaged("the runtime is cut short");
    layout.archiveAt = layout.manifestAt + h.manifestSize;
    layout.end = layout.archiveAt + h.archiveSize;
    std::string manifest(static_cast<std::size_t>(h.manifestSize), '\0');
    if (platform::PreadAll(fd, static_cast<std::int64_t>(layout.manifestAt), manifest.data(),
                           manifest.size()) != manifest.size())
        return platform::Error::FromErrno("the runtime cannot be read");
    auto files = DecodeManifest(manifest, h.unpackedSize);
    if (!files) return files.GetError();
    layout.files = std::move(*files);
    return layout;
}

std::string HashHex(const RuntimeHash& hash) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (const unsigned char b : hash) {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

// The state is kept as a void pointer, so the header needs no xxhash.h and each use here casts it
// back. Throwing on a failed allocation lets the other methods count on a state.
RuntimeHasher::RuntimeHasher() : state_(XXH3_createState()) {
    if (!state_) throw std::bad_alloc();
    XXH3_128bits_reset(static_cast<XXH3_state_t*>(state_));
}

RuntimeHasher::~RuntimeHasher() { XXH3_freeState(static_cast<XXH3_state_t*>(state_)); }

void RuntimeHasher::Update(const void* data, std::size_t size) {
    XXH3_128bits_update(static_cast<XXH3_state_t*>(state_), data, size);
}

// Shifts make the stored bytes independent of the host's byte order: a low64 of 0x0102 gives
// hash[0] = 2 and hash[1] = 1. Taking the digest leaves the state as it was, so Update may follow.
RuntimeHash RuntimeHasher::Digest() const {
    const XXH128_hash_t sum = XXH3_128bits_digest(static_cast<XXH3_state_t*>(state_));
    RuntimeHash hash{};
    for (std::size_t i = 0; i < 8; ++i) {
        hash[i] = static_cast<unsigned char>(sum.low64 >> (8 * i));
        hash[8 + i] = static_cast<unsigned char>(sum.high64 >> (8 * i));
    }
    return hash;
}

platform::Result<RuntimeHash> HashRange(int fd, std::uint64_t from, std::uint64_t to) {
    RuntimeHasher hasher;
    std::vector<char> buffer(1 << 20);
    for (std::uint64_t at = from; at < to;) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), to - at));
        // Cleared so that a short read can be told apart: errno still at 0 is taken as the file's
        // end, another value as a failed read.
        errno = 0;
        const std::size_t got = platform::PreadAll(fd, static_cast<std::int64_t>(at), buffer.data(), want);
        if (got != want)
            return errno == 0 ? Damaged("the runtime is cut short")
                              : platform::Error::FromErrno("the runtime cannot be read");
        hasher.Update(buffer.data(), got);
        at += got;
    }
    return hasher.Digest();
}

}  // namespace portable
