#pragma once

#include "shell/install_ui.h"
#include "shell/gui/prog_dlg.h"

#include <QElapsedTimer>
#include <QPointer>

#include <memory>

class QWidget;

namespace unlocker {


struct TProductInfo;

// The installer's message boxes, save-file dialog and progress window. While files are
// written the progress window is repainted now and then and takes its Cancel; no other
// window takes input meanwhile.
class InstallDialogs : public InstallUi {
public:
    InstallDialogs(QWidget* owner, const TProductInfo& product);
    ~InstallDialogs() override;

    void Message(const std::string& text, const std::string& caption, BoxIcon icon,
                 bool owned) override;
    bool OfferRemove(const std::string& text, const std::string& caption) override;
    bool AskReplace(const std::string& text, const std::string& caption) override;
    bool AskYesNo(const std::string& text, const std::string& caption) override;
    std::optional<std::filesystem::path> ChooseFolder(const std::string& title) override;
    void OpenProgress() override;
    void ShowProgress(std::uint64_t written, std::uint64_t total) override;
    void CloseProgress() override;
    bool Cancelled() override;

    ProgDlg* Progress() const { return progress_; }

private:
    QWidget* owner_;
    const TProductInfo& product_;
    QPointer<ProgDlg> progress_;
    std::unique_ptr<class InputOnlyFor> inputGuard_;   // while the progress window is up
    QElapsedTimer sincePaint_;
};

}  // namespace unlocker
