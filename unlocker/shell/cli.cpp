/*
 * Runs the unlocker from a terminal and turns each outcome into an exit status. RunWithoutWindows
 * first sends --list and --check to List, which reads the payload and changes nothing. Other runs
 * open the payload once as a test, take the instance lock, work out the folder and go on to
 * Uninstall or Install. Install drives the same InstallProduct as the windows do, with
 * ConsoleInstallUi giving fixed answers in place of a customer. Results are written to `out` and
 * complaints to `err`, so a script can separate them.
 */
#include "shell/cli.h"

#include "shell/install.h"
#include "shell/install_manifest.h"
#include "shell/install_ui.h"
#include "shell/payload_message.h"

#include "payload/infile.h"
#include "payload/item_name.h"
#include "payload/payload_report.h"

#include "platform/cp1252.h"
#include "platform/instance_lock.h"

namespace unlocker {
namespace fs = std::filesystem;
namespace {

// A message of several lines as one line of a terminal.
std::string OneLine(std::string text) {
    // Only line feeds are changed, so "a\nb" becomes "a b". The text is a copy, and the caller's
    // string keeps its lines.
    for (char& c : text)
        if (c == '\n') c = ' ';
    return text;
}

// The installer's questions answered as the command line says, its messages on `err`.
class ConsoleInstallUi : public InstallUi {
public:
    // The stream is held by reference and must outlive this object.
    ConsoleInstallUi(std::ostream& err, bool replace) : err_(err), replace_(replace) {}

    void Message(const std::string& text, const std::string&, BoxIcon, bool) override {
        err_ << "unlocker: " << OneLine(text) << '\n';
    }
    // Answering false declines the removal, since a quiet installation must not delete anything.
    // The text is kept instead of printed, because Install writes it to `out` as a result and not
    // to `err` as a complaint.
    bool OfferRemove(const std::string& text, const std::string&) override {
        already_ = text;
        return false;
    }
    bool AskYesNo(const std::string&, const std::string&) override { return false; }
    // Without --replace the question is printed together with its answer, so the log shows why
    // nothing was installed.
    bool AskReplace(const std::string& text, const std::string&) override {
        if (!replace_) err_ << "unlocker: " << OneLine(text) << " No (--replace replaces them)\n";
        return replace_;
    }
    // Nobody can choose a folder here, so the answer is always none and the line names the option
    // that supplies one.
    std::optional<fs::path> ChooseFolder(const std::string& title) override {
        err_ << "unlocker: " << title << " (--target DIR)\n";
        return std::nullopt;
    }
    void OpenProgress() override {}
    void ShowProgress(std::uint64_t, std::uint64_t) override {}
    void CloseProgress() override {}

    // The already-unlocked message, once shown.
    const std::string& Already() const { return already_; }

private:
    std::ostream& err_;
    bool replace_;
    std::string already_;
};

int List(const std::string& exePath, std::int32_t maxTextSize, bool print, std::ostream& out,
         std::ostream& err) {
    // `print` is the --list flag, so --list together with --check prints the report. A payload
    // that opens but is not whole still has its fields printed, then its problem on `err`, and
    // ends with kExitFailed.
    const payload::CheckReport report = payload::CheckUnlocker(exePath, maxTextSize);
    if (print && report.opened) payload::PrintReport(report, out);
    if (report.whole) {
        if (!print)
            out << exePath << ": whole, " << report.items.size() << " items, checksum "
                << (report.extras.checksum ? "verified" : "absent (an older packer's)") << '\n';
        return kExitDone;
    }
    // A program without a product also fails to open. It gets its own message, because downloading
    // it again would not help.
    if (!report.opened && payload::IsBareProgram(exePath))
        err << "unlocker: " << exePath << ": carries no product: it is a blank unlocker\n";
    else
        err << "unlocker: " << exePath << ": " << report.problem << ". " << payload::kDownloadAgain << '\n';
    return kExitFailed;
}

// The folder the items go into: the payload's named folder inside the install folder.
std::optional<fs::path> ProductFolder(const payload::TInfile& reader, const fs::path& folder) {
    // The folder name comes from the payload, so it is checked before it is joined: appending an
    // absolute path with `/` would discard `folder` altogether. An empty name means the install
    // folder itself.
    if (!payload::IsSafeFolderName(reader.FolderName())) return std::nullopt;
    const std::string named = platform::Cp1252ToUtf8(reader.FolderName());
    return named.empty() ? folder : folder / named;
}

int Uninstall(payload::TInfile& reader, const fs::path& folder, std::ostream& out, std::ostream& err) {
    const std::string name = platform::Cp1252ToUtf8(reader.ProductName());
    const std::optional<fs::path> installed = ProductFolder(reader, folder);
    const std::string code = platform::Cp1252ToUtf8(reader.ProductCode());
    // The test of `installed` must come first, as the folder is dereferenced right after it.
    // Looking for the manifest before reading it keeps "not installed" apart from a manifest that
    // cannot be read.
    if (!installed || !HasManifest(*installed, code)) {
        err << "unlocker: " << name << " is not installed in " << folder.string() << '\n';
        return kExitFailed;
    }
    const platform::Result<InstallManifest> manifest = ReadManifest(*installed, code);
    if (!manifest) {
        err << "unlocker: " << FailureMessage(manifest.GetError()) << '\n';
        return kExitFailed;
    }
    const RemoveReport report = RemoveInstallation(*installed, *manifest);
    out << name << " was removed from " << installed->string() << '\n';
    for (const std::string& kept : report.kept) err << "unlocker: kept (changed or not empty): " << kept << '\n';
    for (const std::string& failed : report.failed) err << "unlocker: cannot remove " << failed << '\n';
    // Kept files do not count as a failure: two kept and none failed gives 0, while one failed
    // gives 1.
    return report.failed.empty() ? kExitDone : kExitFailed;
}

int Install(payload::TInfile& reader, const fs::path& folder, bool replace, std::ostream& out,
            std::ostream& err) {
    ConsoleInstallUi ui(err, replace);
    InstallSystem system;
    const InstallResult result = InstallProduct(reader, ui, system, folder);
    if (result.success) {
        out << platform::Cp1252ToUtf8(reader.ProductName()) << " was successfully unlocked! It can be found in "
            << result.checkPath << '\n';
        return kExitDone;
    }
    // This case is tested before the general failure because `success` is false here too. It has
    // its own status, 3, so that a script may treat a repeated installation as harmless.
    if (result.alreadyUnlocked) {
        out << OneLine(ui.Already()) << '\n';
        return kExitAlreadyInstalled;
    }
    if (result.declined) {
        err << "unlocker: nothing was installed.\n";
        return kExitFailed;
    }
    err << "unlocker: Sorry, the Unlocking was not successful.\n";
    return kExitFailed;
}

}  // namespace

fs::path InstallFolder(const std::string& exePath, const CommandLine& options) {
    // A relative --target is resolved against the current directory once, here, so the paths
    // reported later are complete.
    if (options.target) return fs::absolute(*options.target);
    return fs::path(exePath).parent_path();
}

int RunWithoutWindows(const std::string& exePath, std::int32_t maxTextSize,
                      const CommandLine& options, std::ostream& out, std::ostream& err) {
    // These two runs return before the lock is taken, so they also work while another run of the
    // unlocker holds it.
    if (options.list || options.check) return List(exePath, maxTextSize, options.list, out, err);
    payload::TInfile reader(exePath, maxTextSize);
    if (const platform::Status opened = reader.Open(); !opened) {
        err << "unlocker: " << PayloadMessage(opened.GetError()) << '\n';
        return kExitFailed;
    }
    // Opening was only a test that the payload can be read. The product's names and codes are
    // still asked of the closed reader further on.
    reader.Close();
    // As the windowed unlocker: one run of the same unlocker at a time.
    const auto lock =
        platform::InstanceLock::Acquire(platform::InstanceLock::NameForPath("unlocker", exePath));
    // The lock is a local of this function, so it is held until Install or Uninstall has returned.
    // Status 255 lies outside the kExit values.
    if (!lock) {
        err << "unlocker: Unlocker Is Already Running\n";
        return 255;
    }
    const fs::path folder = InstallFolder(exePath, options);
    if (options.uninstall) return Uninstall(reader, folder, out, err);
    return Install(reader, folder, options.replace, out, err);
}

}  // namespace unlocker
