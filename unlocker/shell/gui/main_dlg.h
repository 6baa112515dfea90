#pragma once

#include "payload/infile.h"
#include "shell/product_info.h"

#include "platform/result.h"

#include <QDialog>
#include <QEventLoop>
#include <QImage>
#include <QPointer>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

class QPlainTextEdit;
class QPushButton;

namespace unlocker {

// The unlocker's main dialog: presents the product with its description and logo and offers
// the four commands. Its initialisation opens and checks the payload, so it is the
// program's real start-up. It owns the reader and the product description for the run.
class MainDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int kUnlockNowId = 103;
    static constexpr int kQuitId = 104;
    static constexpr int kHelpId = 105;
    static constexpr int kUnlockLaterId = 106;
    static constexpr int kDescriptionId = 107;

    // `exePath`: the unlocker's own file; `maxTextSize`: the build's bound on the text.
    MainDlg(std::string exePath, std::int32_t maxTextSize, QWidget* parent = nullptr);
    ~MainDlg() override;

    // Opens the payload, fills the product, removes "Unlock &Later..." when neither fax nor
    // e-mail is offered, loads the logo, sets the caption and the description, and centres
    // the dialog. Returns 0, or the exit code after a payload that cannot be used (its
    // message has been shown).
    int Initialise();

    // Where "Unlock Now" installs; empty for the usual place.
    void SetInstallFolder(std::filesystem::path folder) { installFolder_ = std::move(folder); }

    // Shows the dialog and runs until it ends the program; returns the exit code.
    int Run();

    // Ends the program with this exit code: the dialog goes away and Run returns.
    void EndProgram(int exitCode);
    bool Ended() const { return ended_; }
    int ExitCode() const { return exitCode_; }

    const TProductInfo& Product() const { return product_; }
    TInfile& Reader() { return *reader_; }
    // The logo as loaded; null when the payload has none or it is damaged.
    const QImage& LogoImage() const { return logo_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Escape is not one of the dialog's commands.
    void reject() override {}

private:
    void BuildControls();
    // Makes the logo's picture; an error when the payload's logo cannot be reached.
    platform::Status LoadLogo();

    // The four commands.
    void UnlockNowClick();
    void UnlockLaterClick();
    void HelpClick();
    void QuitClick();
    // The success box, with the offer to add the product to the applications menu.
    void ShowUnlocked(const struct InstallResult& result);
    // Removes what the installation in `folder` made, as its manifest lists, and says how it went.
    void RemoveProduct(const std::string& folder);

    std::string exePath_;
    std::int32_t maxTextSize_;
    std::filesystem::path installFolder_;
    std::unique_ptr<TInfile> reader_;
    TProductInfo product_;
    QImage logo_;
    QPushButton* unlockNowBtn_ = nullptr;
    QPointer<QPushButton> unlockLaterBtn_;
    QPushButton* helpBtn_ = nullptr;
    QPushButton* quitBtn_ = nullptr;
    QPlainTextEdit* descriptionEdit_ = nullptr;
    QEventLoop loop_;
    bool ended_ = false;
    int exitCode_ = 0;
};

}  // namespace unlocker
