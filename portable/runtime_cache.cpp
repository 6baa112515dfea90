#include "portable/runtime_cache.h"

#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zstd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

namespace portable {
namespace fs = std::filesystem;

namespace {

platform::Error Failed(std::string what, fs::path file, int err) {
    return platform::Error{std::move(what), std::move(file), std::error_code(err, std::generic_category())};
}

platform::Error Damaged() {
    return platform::Error{"the unlocker's runtime is damaged", {},
                           std::make_error_code(std::errc::illegal_byte_sequence)};
}

struct DctxFree {
    void operator()(ZSTD_DCtx* d) const { ZSTD_freeDCtx(d); }
};

// Writes the archive's files into `folder` one after the other, as the stream gives them.
class Unpacker {
public:
    Unpacker(fs::path folder, const std::vector<RuntimeFile>& files) : folder_(std::move(folder)), files_(files) {}

    // Takes the next piece of unpacked bytes.
    platform::Status Take(const char* data, std::size_t size) {
        while (size > 0 || (next_ < files_.size() && !out_ && files_[next_].size == 0)) {
            if (!out_) {
                if (next_ == files_.size()) return Damaged();   // more bytes than files
                if (auto s = Open(); !s) return s;
            }
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, left_));
            if (n > 0 && !platform::WriteAll(out_.Get(), std::string_view(data, n)))
                return platform::Error::FromErrno("cannot write", Current());
            data += n;
            size -= n;
            left_ -= n;
            if (left_ == 0) {
                // Synced file by file: the launcher waits for its own bytes only, not for
                // whatever else the machine has yet to write.
                if (::fdatasync(out_.Get()) != 0 || !out_.Close())
                    return platform::Error::FromErrno("cannot write", Current());
                ++next_;
            }
        }
        return {};
    }

    // Every file was written whole (files of no bytes at the end included), and the folders
    // that name them are synced.
    platform::Status Finish() {
        if (auto s = Take(nullptr, 0); !s) return s;
        if (next_ != files_.size() || out_) return Damaged();
        for (const fs::path& folder : folders_) {
            const platform::UniqueFd dir = platform::OpenFd(folder, O_RDONLY | O_DIRECTORY);
            if (!dir || ::fsync(dir.Get()) != 0) return platform::Error::FromErrno("cannot sync", folder);
        }
        return {};
    }

private:
    fs::path Current() const { return folder_ / files_[next_].path; }

    platform::Status Open() {
        const fs::path path = Current();
        std::error_code ec;
        fs::create_directories(path.parent_path(), ec);
        if (ec) return platform::Error{"cannot make the folder", path.parent_path(), ec};
        for (fs::path folder = path.parent_path(); folder != folder_.parent_path(); folder = folder.parent_path())
            if (std::find(folders_.begin(), folders_.end(), folder) == folders_.end()) folders_.push_back(folder);
        out_ = platform::OpenFd(path, O_WRONLY | O_CREAT | O_EXCL, files_[next_].mode);
        if (!out_) return platform::Error::FromErrno("cannot create", path);
        left_ = files_[next_].size;
        return {};
    }

    fs::path folder_;
    const std::vector<RuntimeFile>& files_;
    std::size_t next_ = 0;
    platform::UniqueFd out_;
    std::uint64_t left_ = 0;
    std::vector<fs::path> folders_;   // the folder itself and every one made in it
};

// Unpacks the archive into `folder` (new and empty) and checks the bytes against the hash.
platform::Status Unpack(int fd, const RuntimeLayout& layout, const fs::path& folder) {
    std::unique_ptr<ZSTD_DCtx, DctxFree> dctx(ZSTD_createDCtx());
    if (!dctx) return Failed("no memory to unpack", folder, ENOMEM);
    // The archive is packed with a window of at most 8 MiB; more is damage, not a reason to
    // take the memory.
    ZSTD_DCtx_setParameter(dctx.get(), ZSTD_d_windowLogMax, 24);
    RuntimeHasher hasher;
    {
        std::string manifest(static_cast<std::size_t>(layout.header.manifestSize), '\0');
        if (platform::PreadAll(fd, static_cast<std::int64_t>(layout.manifestAt), manifest.data(),
                               manifest.size()) != manifest.size())
            return Damaged();
        hasher.Update(manifest.data(), manifest.size());
    }
    Unpacker unpacker(folder, layout.files);
    std::string in(ZSTD_DStreamInSize() * 8, '\0');
    std::string out(1 << 20, '\0');
    std::size_t lastResult = 1;
    for (std::uint64_t at = layout.archiveAt; at < layout.end;) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(in.size(), layout.end - at));
        errno = 0;
        if (platform::PreadAll(fd, static_cast<std::int64_t>(at), in.data(), want) != want)
            return errno ? platform::Error::FromErrno("cannot read the unlocker") : Damaged();
        at += want;
        hasher.Update(in.data(), want);
        ZSTD_inBuffer input{in.data(), want, 0};
        while (input.pos < input.size) {
            ZSTD_outBuffer output{out.data(), out.size(), 0};
            lastResult = ZSTD_decompressStream(dctx.get(), &output, &input);
            if (ZSTD_isError(lastResult)) return Damaged();
            if (auto s = unpacker.Take(out.data(), output.pos); !s) return s;
        }
    }
    // Flush what the decoder still holds of a frame whose input is all in.
    while (lastResult != 0) {
        ZSTD_inBuffer input{nullptr, 0, 0};
        ZSTD_outBuffer output{out.data(), out.size(), 0};
        lastResult = ZSTD_decompressStream(dctx.get(), &output, &input);
        if (ZSTD_isError(lastResult)) return Damaged();
        if (auto s = unpacker.Take(out.data(), output.pos); !s) return s;
        if (output.pos < output.size) break;
    }
    if (lastResult != 0 || hasher.Digest() != layout.header.hash) return Damaged();
    return unpacker.Finish();
}

// Removes what a launcher killed half-way left of this runtime: hidden folders named after it.
void RemoveLeftovers(const fs::path& root, const std::string& name) {
    std::error_code ec;
    const std::string prefix = "." + name + ".";
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        if (entry.compare(0, prefix.size(), prefix) == 0 && entry != prefix + "lock") {
            std::error_code ignored;
            fs::remove_all(it->path(), ignored);
        }
    }
}

bool SyncFolder(const fs::path& folder) {
    const platform::UniqueFd dir = platform::OpenFd(folder, O_RDONLY | O_DIRECTORY);
    return dir && ::fsync(dir.Get()) == 0;
}

}  // namespace

platform::Result<fs::path> RuntimeCacheRoot(const char* xdgCacheHome, const char* home) {
    if (xdgCacheHome && xdgCacheHome[0] == '/') return fs::path(xdgCacheHome) / "orvandel-kit";
    if (home && home[0] != '\0') return fs::path(home) / ".cache" / "orvandel-kit";
    return platform::Error{"no home folder (HOME is not set) and no XDG_CACHE_HOME", {},
                           std::make_error_code(std::errc::no_such_file_or_directory)};
}

bool IsCompleteRuntime(const fs::path& folder, const std::vector<RuntimeFile>& files) {
    const platform::UniqueFd dir = platform::OpenFd(folder, O_RDONLY | O_DIRECTORY);
    if (!dir) return false;
    for (const RuntimeFile& f : files) {
        struct stat st {};
        if (::fstatat(dir.Get(), f.path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            static_cast<std::uint64_t>(st.st_size) != f.size)
            return false;
    }
    return true;
}

platform::Result<fs::path> EnsureRuntime(int fd, const RuntimeLayout& layout, const fs::path& root) {
    const std::string name = HashHex(layout.header.hash);
    const fs::path folder = root / name;
    if (IsCompleteRuntime(folder, layout.files)) return folder;

    std::error_code ec;
    fs::create_directories(root, ec);
    if (ec) return platform::Error{"cannot make the folder", root, ec};
    // One launcher unpacks at a time; the others wait and then find the runtime whole. The
    // lock goes with the process, so a killed launcher does not hold up the next.
    const fs::path lockPath = root / ("." + name + ".lock");
    const platform::UniqueFd lock = platform::OpenFd(lockPath, O_RDWR | O_CREAT, 0600);
    if (!lock) return platform::Error::FromErrno("cannot create", lockPath);
    while (::flock(lock.Get(), LOCK_EX) != 0)
        if (errno != EINTR) return platform::Error::FromErrno("cannot lock", lockPath);
    if (IsCompleteRuntime(folder, layout.files)) return folder;

    RemoveLeftovers(root, name);
    const fs::path fresh = root / ("." + name + ".new-" + std::to_string(::getpid()));
    if (::mkdir(fresh.c_str(), 0700) != 0) return platform::Error::FromErrno("cannot make the folder", fresh);
    const auto fail = [&fresh](platform::Error error) {
        std::error_code ignored;
        fs::remove_all(fresh, ignored);
        return error;
    };
    // Everything unpacked reaches the disk before the folder takes its name.
    if (auto s = Unpack(fd, layout, fresh); !s) return fail(s.GetError());
    if (fs::exists(fs::symlink_status(folder, ec))) {
        // A damaged copy: the whole new one takes its place in one step where the file
        // system can, else the old one is moved aside first.
        if (::renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, folder.c_str(), RENAME_EXCHANGE) != 0) {
            const fs::path old = root / ("." + name + ".old-" + std::to_string(::getpid()));
            if (::rename(folder.c_str(), old.c_str()) != 0)
                return fail(platform::Error::FromErrno("cannot replace", folder));
            if (::rename(fresh.c_str(), folder.c_str()) != 0)
                return fail(platform::Error::FromErrno("cannot replace", folder));
            fs::remove_all(old, ec);
        }
    } else if (::rename(fresh.c_str(), folder.c_str()) != 0) {
        return fail(platform::Error::FromErrno("cannot rename into place", folder));
    }
    SyncFolder(root);
    fs::remove_all(fresh, ec);   // after an exchange, the damaged copy
    return folder;
}

}  // namespace portable
