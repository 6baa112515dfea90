#pragma once

#include "platform/file_io.h"
#include "platform/result.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// A new file to be renamed over `name` in the folder `folder` once written: hidden, named
// "." + name + ".kit-" + a digit, created exclusively, without following links, with
// `mode` (less the creation mask), and locked for as long as it stays open. Temporaries
// of that name that no open writer holds any more (one killed on its way) are removed
// first, so none stays for ever; only regular files are, and no link is followed. An
// invalid UniqueFd (errno set) when none can be made; `tempName` is the name made.
UniqueFd CreateTemporaryAt(int folder, std::string_view name, unsigned mode,
                           std::string& tempName);

// The steps of putting a finished new file in an old one's place.
enum class ReplaceStep { Sync, Rename, SyncFolder };

// Puts the new file `tempName` of `folder` (open as `fd`) in the place of `name`: syncs its
// data, renames it over `name` and syncs the folder, so that a power loss leaves the old
// file or the new one. Some file systems cannot sync a folder (EINVAL); their renames are
// as durable as they get, and that is no failure. The step that failed (errno set), or
// nothing. Every replacing of one file goes through here; an installation, many entries
// at once, goes in place through the installer's journal. Like the descriptor calls of
// file_io.h it knows no file's name, so it answers as they do; the writer below names the
// file in its Error.
std::optional<ReplaceStep> RenameOverSynced(int folder, int fd, const std::string& tempName,
                                            const std::string& name);

// Writes a file whole or not at all: the bytes go, in as many pieces as the caller likes,
// into a new file beside the target (made by CreateTemporaryAt); Commit syncs it, renames
// it over the target and syncs the folder, so a full disk, a crash or a power loss never
// leaves half a file. A writer that is not committed (a failure, an exception on the way)
// removes its new file. A symbolic link at the target is replaced, not written through.
// A failing call returns an Error naming the target, its `what` the step's ("Cannot
// create", "Cannot write to", "Cannot replace"), its reason the system's.
class AtomicFileWriter {
public:
    // Where a call failed.
    enum class Step { None, Create, Write, Sync, Rename, SyncFolder };

    // `mode`: the permission bits the file gets, whatever the old one had; without it the
    // new file keeps the old one's bits (0644 for a new file).
    explicit AtomicFileWriter(std::filesystem::path target,
                              std::optional<unsigned> mode = std::nullopt);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Creates the new file, its mode already set: a file holding secrets is never readable
    // by others, not even for a moment.
    Status Open();
    // Appends `bytes`.
    Status Write(std::string_view bytes);
    // Writes `bytes` at `offset` of the new file, leaving the append position alone.
    Status WriteAt(std::int64_t offset, std::string_view bytes);
    // Puts the new file in the target's place.
    Status Commit();

    // The step at which the last failing call failed, for a caller that words each its own
    // way.
    Step FailedStep() const { return failed_; }
    const std::filesystem::path& Target() const { return target_; }
    // The target's folder (open) and the new file's name in it, once Open has made it:
    // what a signal handler needs to remove the unfinished file.
    int FolderFd() const { return folder_.Get(); }
    const std::string& TemporaryName() const { return temp_; }

private:
    Error Fail(Step step);
    Error Misused(Step step, std::errc reason) const;

    std::filesystem::path target_;
    std::optional<unsigned> mode_;
    UniqueFd folder_;    // the target's folder, open while the writer works
    std::string temp_;   // the new file's name in it, once made
    UniqueFd fd_;
    bool committed_ = false;
    Step failed_ = Step::None;
};

// Replaces a file's contents whole through an AtomicFileWriter. The new file keeps the old
// one's permission bits (0644 for a new file). The writer's Error when it fails.
Status WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// The same with the permission bits given, whatever the old file had.
Status WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                           unsigned mode);

}  // namespace platform
