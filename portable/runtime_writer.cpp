/*
 * Builds the whole runtime block in memory. The files' bytes go one after the other through a
 * single zstd stream, while their sizes are counted for the manifest; the header comes last
 * because it needs the finished sizes and the hash. The order of the input is the order of both
 * manifest and archive, and the unpacker splits the stream by it.
 */
#include "portable/runtime_writer.h"

#include "platform/file_io.h"

#include <fcntl.h>
#include <zstd.h>

#include <memory>

namespace portable {
namespace {

struct CctxFree {
    void operator()(ZSTD_CCtx* c) const { ZSTD_freeCCtx(c); }
};

platform::Error ZstdError(std::size_t code) {
    return platform::Error{std::string("zstd: ") + ZSTD_getErrorName(code), {}, {}};
}

// Feeds `bytes` into the stream, appending what comes out to `out`.
platform::Status Compress(ZSTD_CCtx* cctx, std::string_view bytes, ZSTD_EndDirective mode,
                          std::string& out) {
    ZSTD_inBuffer in{bytes.data(), bytes.size(), 0};
    std::string chunk(ZSTD_CStreamOutSize(), '\0');
    // One output chunk may not be enough, so the loop runs until zstd is done. While continuing,
    // that means all input is taken, though zstd may still hold output back; at the end, it means
    // nothing is left to flush.
    for (;;) {
        ZSTD_outBuffer o{chunk.data(), chunk.size(), 0};
        const std::size_t left = ZSTD_compressStream2(cctx, &o, &in, mode);
        if (ZSTD_isError(left)) return ZstdError(left);
        out.append(chunk.data(), o.pos);
        const bool done = mode == ZSTD_e_end ? left == 0 : in.pos == in.size;
        if (done) return {};
    }
}

}  // namespace

platform::Result<std::string> PackRuntime(const std::vector<RuntimeSource>& files,
                                          const CompressionSettings& settings) {
    std::unique_ptr<ZSTD_CCtx, CctxFree> cctx(ZSTD_createCCtx());
    if (!cctx) return platform::Error{"zstd: no memory", {}, {}};
    ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_compressionLevel, settings.level);
    // The header's hash already covers the archive, so zstd's own checksum is left out.
    ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_checksumFlag, 0);
    if (settings.workers > 0) ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_nbWorkers, settings.workers);

    std::vector<RuntimeFile> manifest;
    std::string archive;
    RuntimeHeader header;
    std::string buffer(1 << 20, '\0');
    for (const RuntimeSource& f : files) {
        if (!IsPlainRuntimePath(f.path)) return platform::Error{"not a plain runtime path", f.path, {}};
        std::uint64_t size = 0;
        if (f.source.empty()) {
            size = f.content.size();
            if (auto s = Compress(cctx.get(), f.content, ZSTD_e_continue, archive); !s) return s.GetError();
        } else {
            const platform::UniqueFd in = platform::OpenFd(f.source, O_RDONLY);
            if (!in) return platform::Error::FromErrno("cannot be read", f.source);
            errno = 0;
            while (const std::size_t n = platform::ReadFull(in.Get(), buffer.data(), buffer.size())) {
                // The size is what was really read, so the manifest agrees with the archive's
                // bytes. A file of 2.5 MiB comes in as 1, 1 and 0.5 MiB, and the short piece ends
                // the loop.
                size += n;
                if (auto s = Compress(cctx.get(), std::string_view(buffer.data(), n), ZSTD_e_continue, archive); !s)
                    return s.GetError();
                if (n < buffer.size()) break;
            }
            if (errno != 0) return platform::Error::FromErrno("cannot be read", f.source);
        }
        manifest.push_back(RuntimeFile{f.path, size, f.mode});
        header.unpackedSize += size;
    }
    // Closes the one frame that holds all the files; before this, the last bytes may still be
    // inside zstd.
    if (auto s = Compress(cctx.get(), {}, ZSTD_e_end, archive); !s) return s.GetError();

    const std::string list = EncodeManifest(manifest);
    header.manifestSize = list.size();
    header.archiveSize = archive.size();
    // Manifest first, then archive: EnsureRuntime's unpacking hashes them in the same order, and
    // another order would make each block look damaged.
    RuntimeHasher hasher;
    hasher.Update(list.data(), list.size());
    hasher.Update(archive.data(), archive.size());
    header.hash = hasher.Digest();
    return EncodeHeader(header) + list + archive;
}

}  // namespace portable
