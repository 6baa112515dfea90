#include "shell/gui/unlocker_app.h"

#include "shell/gui/main_dlg.h"
#include "shell/gui/window_helpers.h"
#include "shell/install_journal.h"

#include "platform/instance_lock.h"
#include "platform/gui/message_box.h"

#include <QApplication>

namespace unlocker {

int RunUnlocker(const std::string& exePath, std::int32_t maxTextSize) {
    QApplication::setWindowIcon(UnlockerIcon());  // every window of the run carries it
    const auto lock =
        platform::InstanceLock::Acquire(platform::InstanceLock::NameForPath("unlocker", exePath));
    if (!lock) {
        platform::ShowMessageBox(nullptr, QStringLiteral("Unlocker Is Already Running"),
                                 QStringLiteral("Unlocker Message"), QMessageBox::Warning);
        return 255;
    }
    // An installation that an earlier run left half done (killed on its way) is finished
    // or undone before anything else, so the folder never shows half a product.
    const std::filesystem::path exe(exePath);
    RecoverInstallations(exe.parent_path(), exe.filename().string());
    MainDlg dialog(exePath, maxTextSize);
    if (const int code = dialog.Initialise()) return code;
    return dialog.Run();
}

}  // namespace unlocker
