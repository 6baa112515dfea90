#include "shell/install.h"

#include "payload/infile.h"
#include "payload/item_name.h"
#include "shell/install_journal.h"
#include "shell/install_manifest.h"
#include "shell/out_file.h"
#include "shell/payload_message.h"

#include "platform/cp1252.h"
#include "platform/file_io.h"
#include "platform/start_program.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

namespace unlocker {
namespace fs = std::filesystem;
using payload::ChecksumVerdict;
using payload::ItemKind;
using payload::TItemRecord;
using payload::ItemStatus;
using payload::ItemStep;

std::optional<std::uintmax_t> InstallSystem::FreeSpace(const fs::path& folder) {
    std::error_code ec;
    const fs::space_info info = fs::space(folder, ec);
    if (ec) return std::nullopt;
    return info.available;
}

ssize_t InstallSystem::Write(int handle, const char* data, std::size_t count) {
    return ::write(handle, data, count);
}

platform::Status InstallSystem::SyncFileSystem(int handle) {
    if (::syncfs(handle) != 0) return platform::Error::FromErrno("Cannot sync");
    return {};
}

platform::Status InstallSystem::StartProgram(const fs::path& program, const fs::path& workingDir) {
    return platform::StartProgram(program, workingDir);
}

bool HasRoomToInstall(const fs::path& directory, std::uint64_t needed, InstallSystem& system) {
    if (directory.empty()) return false;
    // An unnamed file tells as much, and a kill leaves nothing of it; a file system that
    // cannot make one gets the named test file.
    platform::UniqueFd unnamed = platform::OpenFd(directory, O_TMPFILE | O_WRONLY, 0600);
    if (unnamed) {
        unnamed.Reset();
        const std::optional<std::uintmax_t> available = system.FreeSpace(directory);
        return available && *available > needed;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return false;
    std::string test = (directory / kWriteTestName).string();
    platform::UniqueFd fd = platform::OpenFd(test, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (!fd && errno == EEXIST) {
        // Someone else's file of that name stays as it is; the test uses one of its own.
        test = (directory / "QV_TEST.XXXXXX").string();
        fd.Reset(::mkostemp(test.data(), O_CLOEXEC));
    }
    if (!fd) return false;
    fd.Reset();
    ::unlink(test.c_str());
    const std::optional<std::uintmax_t> available = system.FreeSpace(directory);
    return available && *available > needed;
}

std::string LowerName(const std::string& name) {
    std::string lowered = name;
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lowered;
}

void LaunchProgram(InstallUi& ui, InstallSystem& system, const fs::path& folder,
                   const std::string& name) {
    const std::optional<std::string> relative = payload::ItemRelativePath(name);
    // A name that maps to no file is told as a file not found.
    const platform::Status started =
        relative ? system.StartProgram(folder / *relative, folder)
                 : platform::Error{"Cannot start", folder / name,
                                   std::make_error_code(std::errc::no_such_file_or_directory)};
    if (!started)
        ui.Message("Launch failed; error code = " +
                       std::to_string(platform::StartFailureCode(started.GetError())),
                   "Error", BoxIcon::Stop, true);
}

namespace {

bool EndsWithExe(const std::string& lowered) {
    return lowered.size() >= 3 && lowered.compare(lowered.size() - 3, 3, "exe") == 0;
}

bool IsEndMark(const std::string& name) {
    return name.size() == payload::kEndOfItems.size() && LowerName(name) == payload::kEndOfItems;
}

// One installation's walk; every way out closes the progress window and the payload
// file, and releases the writer.
class Installation {
public:
    Installation(TInfile& reader, InstallUi& ui, InstallSystem& system, fs::path folder)
        : reader_(reader), ui_(ui), system_(system), base_(std::move(folder)) {}

    InstallResult Run();

private:
    // Every way out before the commit leaves the folder as it was.
    InstallResult Fail() {
        if (progressOpen_) ui_.CloseProgress();
        progressOpen_ = false;
        reader_.Close();
        if (out_) out_->RemoveCreated();
        out_.reset();
        return {};
    }
    InstallResult FailCannotCreate(const std::string& what) {
        Fail();
        ui_.Message("Unlocker Error. Cannot create " + what + ".", "Unlocker Message",
                    BoxIcon::Exclamation, true);
        return {};
    }
    // Damage of any kind tells the customer to fetch the unlocker again, and ends the
    // program with the damaged payload's exit status.
    InstallResult FailDamaged(const std::string& what, const std::string& caption) {
        Fail();
        ui_.Message("This unlocker is damaged: " + what + " Please download it again.", caption,
                    BoxIcon::Exclamation, true);
        InstallResult result;
        result.damaged = true;
        return result;
    }
    InstallResult FailChecksum() {
        return FailDamaged("its contents are not what was packed.", "Unlocker Error");
    }
    InstallResult FailRead() {
        return FailDamaged("it cannot get its next item.", "Unlocker Read Error");
    }
    // The customer stopped it: everything made is gone again, and nothing more is said.
    InstallResult FailCancelled() {
        Fail();
        InstallResult result;
        result.cancelled = true;
        return result;
    }
    InstallResult AlreadyThere(ItemKind kind, ItemKind existing);
    // Asks before files that stand at the product's names are replaced; the result when
    // the customer says No, nothing when the installation goes on.
    std::optional<InstallResult> AskAboutReplacing();
    void RunOffer();

    TInfile& reader_;
    InstallUi& ui_;
    InstallSystem& system_;
    fs::path base_;   // where the items go, or their named folder
    std::unique_ptr<TOutFile> out_;
    bool progressOpen_ = false;
    std::string folderName_;  // UTF-8
    std::string firstName_;   // Windows-1252, as the payload gives it
    ItemKind firstKind_ = ItemKind::File;
    bool firstIsProgram_ = false;
    InstallManifest manifest_;   // what this installation made, in order
    // An item given twice is made once, as its last record says.
    void Record(ManifestEntry entry) {
        std::erase_if(manifest_.entries, [&](const ManifestEntry& e) { return e.path == entry.path; });
        manifest_.entries.push_back(std::move(entry));
    }
};

InstallResult Installation::AlreadyThere(ItemKind kind, ItemKind existing) {
    ui_.CloseProgress();
    progressOpen_ = false;
    if (existing == kind) {
        const std::string text = platform::Cp1252ToUtf8(reader_.ProductName()) +
                                 " has already been unlocked!\nIt can be found in " + out_->CheckPath();
        const std::string folder = out_->BasePath();
        // What this unlocker installed it can remove again: its manifest says what that was.
        bool remove = false;
        if (HasManifest(folder, platform::Cp1252ToUtf8(reader_.ProductCode())))
            remove = ui_.OfferRemove(text, "Unlocker Message");
        else
            ui_.Message(text, "Unlocker Message", BoxIcon::Information, true);
        InstallResult result = Fail();
        result.alreadyUnlocked = true;
        result.installFolder = folder;
        result.removeChosen = remove;
        return result;
    }
    const std::string what = kind == ItemKind::Folder
                                 ? "The unlocker needs to create a folder named " + out_->CheckPath()
                                 : "The unlocker needs to create " + out_->CheckPath();
    ui_.Message(what + ",\nbut an item with that name already exists.\n"
                       "Please move the unlocker to another folder, then try again.",
                "Duplicate item found", BoxIcon::Information, true);
    return Fail();
}

std::optional<InstallResult> Installation::AskAboutReplacing() {
    // A walk over the records alone, before anything is written; damage is the real
    // walk's to tell.
    if (!reader_.ReopenAtItems(false)) return std::nullopt;
    const TOutFile probe(base_.string(), folderName_, std::string(), ui_, system_);
    std::vector<std::string> standing;
    bool first = true;
    for (;;) {
        const ItemStep step = reader_.NextItem();
        if (step.status != ItemStatus::Item || IsEndMark(step.item.name)) break;
        const CheckedItem place = probe.CheckItem(step.item.name, step.item.kind);
        const std::optional<ItemKind> existing = probe.StatItem(place);
        if (first && existing) {
            // The product stands here already: that is the walk's to tell.
            reader_.Close();
            return std::nullopt;
        }
        first = false;
        if (step.item.kind == ItemKind::File && existing == ItemKind::File && place.relative)
            standing.push_back(*place.relative);
    }
    reader_.Close();
    if (standing.empty()) return std::nullopt;
    if (ui_.AskReplace("These files in " + probe.BasePath() + " would be replaced:\n" +
                           FirstTen(standing) + "Replace them?",
                       "Unlocker Message"))
        return std::nullopt;
    InstallResult result;
    result.declined = true;
    return result;
}

InstallResult Installation::Run() {
    const std::string payloadFolder = reader_.FolderName();
    folderName_ = platform::Cp1252ToUtf8(payloadFolder);
    // The folder name decides where everything goes: checked before anything is made.
    if (!payload::IsSafeFolderName(payloadFolder)) {
        ui_.Message("Unlocker Error. Cannot create " + folderName_ + ".", "Unlocker Message",
                    BoxIcon::Exclamation, true);
        return {};
    }
    const std::uint64_t needed = reader_.InstallSize();

    while (!HasRoomToInstall(base_, needed, system_)) {
        // The product goes into the folder chosen, as it would have gone here.
        const std::optional<fs::path> chosen =
            ui_.ChooseFolder("Output drive full or read-only. Please choose another drive");
        if (!chosen) return {};
        base_ = *chosen;
    }
    // What an earlier run of this unlocker left here half done is finished or undone first.
    const std::string unlockerName = fs::path(reader_.Path()).filename().string();
    RecoverInstallations(base_, unlockerName);

    if (std::optional<InstallResult> declined = AskAboutReplacing()) return *declined;

    if (!reader_.ReopenAtItems()) {
        ui_.Message("This unlocker is damaged: it cannot get its first item. Please download it again.",
                    "Unlocker Read Error", BoxIcon::Exclamation, true);
        reader_.Close();
        InstallResult result;
        result.damaged = true;
        return result;
    }
    out_ = std::make_unique<TOutFile>(base_.string(), folderName_, unlockerName, ui_, system_);
    manifest_.productName = platform::Cp1252ToUtf8(reader_.ProductName());
    manifest_.productCode = platform::Cp1252ToUtf8(reader_.ProductCode());
    bool first = true;
    bool baseMade = false;
    ui_.OpenProgress();
    progressOpen_ = true;
    std::uint64_t written = 0;
    const std::unique_ptr<char[]> copyBuffer(new char[kCopyBufferSize]);
    char* const buffer = copyBuffer.get();

    for (;;) {
        if (ui_.Cancelled()) return FailCancelled();
        const ItemStep step = reader_.NextItem();
        if (step.status == ItemStatus::Unreadable) return FailRead();
        if (step.status == ItemStatus::End) break;
        const TItemRecord& item = step.item;
        const CheckedItem place = out_->CheckItem(item.name, item.kind);
        const bool isFirst = first;
        first = false;
        if (isFirst) {
            // The first item is where the product can be found, and the mark of an earlier
            // installation.
            out_->SetCheckPath(place.path);
            if (const auto existing = out_->StatItem(place)) return AlreadyThere(item.kind, *existing);
            firstName_ = item.name;
            firstKind_ = item.kind;
        }
        if (IsEndMark(item.name)) break;

        if (place.relative && !baseMade) {
            if (!out_->CreateBase())
                return FailCannotCreate(folderName_.empty() ? out_->BasePath() : folderName_);
            baseMade = true;
            if (out_->MadeBase()) manifest_.entries.push_back({true, ".", 0, {}});
        }
        if (!out_->CreateItem(place, item.timeStamp))
            return FailCannotCreate(platform::Cp1252ToUtf8(item.name));
        if (item.kind == ItemKind::Folder) {
            Record({true, *place.relative, 0, {}});
            continue;
        }

        std::uint64_t copied = 0;
        bool wrote = true;
        FileHash hash;
        while (const std::size_t n = reader_.ReadItemData(buffer, kCopyBufferSize)) {
            if (!out_->WriteItem(buffer, n)) {
                wrote = false;
                break;
            }
            hash.Update(buffer, n);
            copied += n;
            written += n;
            ui_.ShowProgress(written, needed);
            if (ui_.Cancelled()) break;
        }
        if (ui_.Cancelled()) return FailCancelled();
        // A file that cannot be written whole fails the installation rather than leaving
        // a damaged program behind a success message.
        if (!wrote) return Fail();
        // Data that ends before its size is a damaged payload, not a smaller file.
        if (copied < item.size) return FailRead();
        if (!out_->FinishItem()) return Fail();
        if (isFirst) firstIsProgram_ = out_->Executable();
        Record({false, *place.relative, copied, hash.Hex()});
    }

    // The checksum has been computed from every byte the walk read; nothing takes its
    // name before it matched.
    if (reader_.VerifyChecksum() == ChecksumVerdict::Damaged) return FailChecksum();
    // The record of what was made takes its name with the product, so that no kill leaves
    // a product without it (one that could not be removed).
    const bool manifestStaged =
        out_->StageOwnFile(ManifestFileName(manifest_.productCode), EncodeManifest(manifest_));
    if (!out_->Commit()) return Fail();
    reader_.Close();
    InstallResult result;
    result.success = true;
    result.checkPath = out_->CheckPath();
    result.installFolder = out_->BasePath();
    result.mainIsProgram = firstKind_ == ItemKind::File && firstIsProgram_;
    out_.reset();
    ui_.CloseProgress();
    progressOpen_ = false;
    // Without its manifest the product stands all the same; only its removal is lost.
    if (const platform::Status kept =
            manifestStaged ? platform::Status() : WriteManifest(result.installFolder, manifest_);
        !kept)
        ui_.Message(FailureMessage(kept.GetError()), "File Write Error", BoxIcon::Exclamation,
                    false);
    RunOffer();
    return result;
}

void Installation::RunOffer() {
    const std::string lowered = LowerName(firstName_);
    if (!folderName_.empty() || firstKind_ != ItemKind::File) return;
    if (!EndsWithExe(lowered) && !firstIsProgram_) return;
    switch (reader_.RunOption()) {
    case payload::kRunAtOnce:
        LaunchProgram(ui_, system_, base_, firstName_);
        break;
    case payload::kRunAsk:
        // The customer knows the product by its name, not by its file's.
        if (ui_.AskYesNo("Would you like to run " + platform::Cp1252ToUtf8(reader_.ProductName()) +
                             " now?",
                         "Run Options"))
            LaunchProgram(ui_, system_, base_, firstName_);
        break;
    default:
        break;
    }
}

}  // namespace

InstallResult InstallProduct(TInfile& reader, InstallUi& ui, InstallSystem& system,
                             const fs::path& folder) {
    Installation installation(reader, ui, system, folder);
    return installation.Run();
}

}  // namespace unlocker
