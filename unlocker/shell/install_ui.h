#pragma once

// What the installer asks of the window system and of the machine. The gui implements
// InstallUi with message boxes, the save-file dialog and the progress window; tests replace
// both interfaces to record what was shown and to bring about full disks.

#include "platform/result.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <sys/types.h>

namespace unlocker {

enum class BoxIcon { Information, Exclamation, Question, Stop };

class InstallUi {
public:
    virtual ~InstallUi() = default;
    // A message box with one OK button; `owned`: owned by the main dialog, otherwise by no
    // window. Texts are UTF-8.
    virtual void Message(const std::string& text, const std::string& caption, BoxIcon icon,
                         bool owned) = 0;
    // The message that the product stands here already, owned by the main dialog, with
    // "&Remove" beside OK; true when the customer chose to remove it.
    // Without a choice to offer, the plain message.
    virtual bool OfferRemove(const std::string& text, const std::string& caption) {
        Message(text, caption, BoxIcon::Information, true);
        return false;
    }
    // The question whether to replace files of the customer's that stand at the product's
    // names: Yes and No, No the default; true for Yes.
    virtual bool AskReplace(const std::string& text, const std::string& caption) {
        return AskYesNo(text, caption);
    }
    // A question with Yes and No, owned by the main dialog; true for Yes.
    virtual bool AskYesNo(const std::string& text, const std::string& caption) = 0;
    // A folder chooser with this title, owned by the main dialog, in which the customer
    // picks an existing folder or makes a new one. The chosen folder, or nothing when the
    // customer cancels.
    virtual std::optional<std::filesystem::path> ChooseFolder(const std::string& title) = 0;
    // The progress window: opened before the first item, told the bytes written so far
    // against the bytes the product needs, closed on every way out.
    virtual void OpenProgress() = 0;
    virtual void ShowProgress(std::uint64_t written, std::uint64_t total) = 0;
    virtual void CloseProgress() = 0;
    // The customer asked the installation to stop (the progress window's Cancel); asked
    // after each piece written.
    virtual bool Cancelled() { return false; }
};

// The machine's side: the free-space query, the writer, the sync and the program starter.
class InstallSystem {
public:
    virtual ~InstallSystem() = default;
    // Bytes free to this user on the file system that holds the folder; nothing when that
    // cannot be told.
    virtual std::optional<std::uintmax_t> FreeSpace(const std::filesystem::path& folder);
    // write(2): the number of bytes written, or -1.
    virtual ssize_t Write(int handle, const char* data, std::size_t count);
    // syncfs(2) of the file system holding the open file `handle`: an Error when what was
    // written to it may not be on the disk.
    virtual platform::Status SyncFileSystem(int handle);
    // platform::StartProgram.
    virtual platform::Status StartProgram(const std::filesystem::path& program,
                             const std::filesystem::path& workingDir);
};

}  // namespace unlocker
