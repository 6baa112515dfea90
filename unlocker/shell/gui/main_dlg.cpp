/*
 * Runs the unlocker's main window from opening the payload to the exit status. Initialise must
 * succeed before Run: it reads the product, logo and description, then closes the reader but keeps
 * it for the buttons. Run shows the window and waits in a private event loop until EndProgram
 * stops it. Unlock Now installs and usually ends the program, Unlock Later takes an order, and
 * Quit or closing the window ends with status 0. The product information and the logo are shared
 * by painting, installing, ordering and the menu entry.
 */
#include "shell/gui/main_dlg.h"

#include "order/gui/entry_dlg.h"
#include "order/gui/help_dlg.h"
#include "order/order_form.h"
#include "order/gui/qt_order_ui.h"
#include "shell/install.h"
#include "shell/install_manifest.h"
#include "shell/menu_entry.h"
#include "shell/payload_message.h"
#include "shell/gui/install_dialogs.h"
#include "shell/gui/logo_image.h"
#include "shell/gui/menu_icon.h"
#include "shell/gui/window_helpers.h"

#include "platform/cp1252.h"
#include "platform/gui/dialog_units.h"
#include "platform/gui/fonts.h"
#include "platform/gui/message_box.h"
#include "platform/gui/qt_text.h"
#include "platform/gui/wait_cursor.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>

namespace unlocker {
namespace {

constexpr platform::DialogBase kBase = platform::kSystem10;

// Positions are in dialog units, converted with the same base as the window's size, so the layout
// scales as a whole. Each button is 72 by 14 units, and its parent owns it.
QPushButton* MakeButton(QWidget* parent, const char* role, const char* text, int id, int x,
                        int y) {
    auto* b = new QPushButton(QString::fromLatin1(text), parent);
    b->setObjectName(QString::fromLatin1(role));
    b->setProperty("controlId", id);
    b->setGeometry(platform::DialogRect(x, y, 72, 14, kBase));
    return b;
}

}  // namespace

MainDlg::MainDlg(std::string exePath, std::int32_t maxTextSize, QWidget* parent)
    : QDialog(parent), exePath_(std::move(exePath)), maxTextSize_(maxTextSize) {
    setObjectName(QStringLiteral("MainDlg"));
    setModal(false);
    BuildControls();
}

MainDlg::~MainDlg() = default;

void MainDlg::BuildControls() {
    setFixedSize(platform::DialogX(279, kBase), platform::DialogY(188, kBase));
    // Tab order follows creation: the buttons from the top, then the description.
    unlockNowBtn_ = MakeButton(this, "UnlockNowBtn", "Unlock &Now...", kUnlockNowId, 197, 95);
    unlockLaterBtn_ =
        MakeButton(this, "UnlockLaterBtn", "Unlock &Later...", kUnlockLaterId, 197, 114);
    helpBtn_ = MakeButton(this, "HelpBtn", "&Help", kHelpId, 197, 146);
    quitBtn_ = MakeButton(this, "QuitBtn", "&Quit", kQuitId, 197, 165);
    // Enter leaves the program unless another button has the focus, so nothing is installed by
    // accident.
    quitBtn_->setDefault(true);

    descriptionEdit_ = new QPlainTextEdit(this);
    descriptionEdit_->setObjectName(QStringLiteral("DescriptionEdit"));
    descriptionEdit_->setProperty("controlId", kDescriptionId);
    descriptionEdit_->setAccessibleName(QStringLiteral("Description"));
    descriptionEdit_->setGeometry(platform::DialogRect(8, 10, 178, 148, kBase));
    descriptionEdit_->setReadOnly(true);
    descriptionEdit_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    descriptionEdit_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    KeepBorderVisible(descriptionEdit_);

    connect(unlockNowBtn_, &QPushButton::clicked, this, &MainDlg::UnlockNowClick);
    connect(unlockLaterBtn_, &QPushButton::clicked, this, &MainDlg::UnlockLaterClick);
    connect(helpBtn_, &QPushButton::clicked, this, &MainDlg::HelpClick);
    connect(quitBtn_, &QPushButton::clicked, this, &MainDlg::QuitClick);
}

// Returns 0 when the window is ready for Run, or 1 after telling the customer why the payload
// cannot be used.
int MainDlg::Initialise() {
    reader_ = std::make_unique<TInfile>(exePath_, maxTextSize_);
    platform::Status opened = reader_->Open();
    if (opened) {
        product_ = FillProductInfo(*reader_);
        // A product that can be ordered neither by fax nor by e-mail has no use for this button.
        // Deleting it also takes it out of the dialog's children and the tab order.
        if (!product_.orderByFax && !product_.orderByEmail) delete unlockLaterBtn_;
        // The logo's status replaces that of the opening, so a logo that cannot be read ends in
        // the same error box as a payload that cannot be opened.
        opened = LoadLogo();
    }
    if (!opened) {
        reader_->Close();
        platform::ShowMessageBox(nullptr, platform::FromUtf8(PayloadMessage(opened.GetError())),
                                 QStringLiteral("Error"), QMessageBox::Warning);
        return 1;
    }
    SetUnlockCaption(this, product_);
    const std::string& text = reader_->ReadText();
    if (!text.empty()) {
        QString shown = platform::FromCp1252(text);
        // The payload's text has Windows line ends; the edit field is given plain line feeds.
        shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        descriptionEdit_->setPlainText(shown);
    }
    // The logo and the description are read before this point, while the reader is open. The
    // object itself stays, because both Unlock buttons use it later.
    reader_->Close();
    descriptionEdit_->setFont(platform::MapFont(QStringLiteral("MS Sans Serif"), 10, true));
    CentreWindow(this);
    return 0;
}

// A payload without a logo is no error and leaves the image null. So does a logo that
// MakeLogoImage cannot turn into a picture: the window then simply shows none.
platform::Status MainDlg::LoadLogo() {
    logo_ = QImage();
    platform::Result<std::optional<payload::Logo>> logo = reader_->LoadLogo();
    if (!logo) return logo.GetError();
    if (*logo) logo_ = MakeLogoImage(**logo);
    return {};
}

int MainDlg::Run() {
    show();
    // The window is centred again now that it is shown, when its final frame can be known.
    CentreWindow(this);
    // Calling exit() on an event loop that is not running has no effect. If the program was ended
    // before this point, exec() would therefore wait for an exit that had already been given.
    if (!ended_) loop_.exec();
    return exitCode_;
}

// The first call decides the status and later ones are ignored. After an ending with 1, a close
// event that calls this with 0 changes nothing.
void MainDlg::EndProgram(int exitCode) {
    if (ended_) return;
    ended_ = true;
    exitCode_ = exitCode;
    hide();
    loop_.exit(exitCode);
}

void MainDlg::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The background is painted by hand, and must come first so that the logo lies on top of it.
    painter.fillRect(rect(), palette().color(QPalette::Button));
    if (logo_.isNull()) return;
    // The place and size are worked out from the logo's own pixels at each paint, so nothing has
    // to be stored or kept in step.
    const payload::LogoRect r = payload::LogoPlacement(logo_.width(), logo_.height());
    // On a scaled screen the logo is enlarged smoothly, not pixel by pixel.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(r.x, r.y, r.width, r.height), logo_);
}

void MainDlg::closeEvent(QCloseEvent* event) {
    // Closing the window counts as quitting with status 0; without EndProgram the loop in Run
    // would go on with no window.
    event->accept();
    EndProgram(0);
}

// Installs the product, tells the customer how it went, and ends the program either way,
// unless the customer cancelled the installation or kept their files: then the main
// dialog stays.
void MainDlg::UnlockNowClick() {
    InstallResult result;
    {
        platform::WaitCursor wait;
        // The window is redrawn at once, since the installation that follows holds up ordinary
        // painting.
        repaint();
        // The enclosing block ends the life of this object, and with it the progress window and
        // the input guard, before a result is shown. A guard still in place would swallow the
        // clicks on the boxes below.
        InstallDialogs dialogs(this, product_);
        InstallSystem system;
        // The product goes beside the unlocker, wherever it was started from, or where
        // the command line said.
        result = InstallProduct(*reader_, dialogs, system,
                                installFolder_.empty() ? std::filesystem::path(exePath_).parent_path()
                                                       : installFolder_);
    }
    // A customer who stopped, or would not have files replaced, may try again.
    if (result.cancelled || result.declined) return;
    if (result.success) {
        ShowUnlocked(result);
    } else if (result.removeChosen) {
        // The customer pressed Remove in the box offered for a product that is already unlocked.
        RemoveProduct(result.installFolder);
    } else if (!result.alreadyUnlocked) {
        platform::ShowMessageBox(this, QStringLiteral("Sorry, the Unlocking was not successful."),
                                 QStringLiteral("Unlocker Error"), QMessageBox::Warning);
    }
    // Only a damaged payload gives status 1. Other failures have been told to the customer and end
    // with 0, as a success does.
    EndProgram(result.damaged ? 1 : 0);
}

void MainDlg::ShowUnlocked(const InstallResult& result) {
    // The payload's texts are in code page 1252. They become a QString for Qt's boxes here, and
    // UTF-8 for the functions that take std::string below.
    const QString name = platform::FromCp1252(product_.productName);
    QMessageBox box(QMessageBox::Information, QStringLiteral("Unlocker Message"),
                    QStringLiteral("%1 was successfully unlocked!\nIt can be found in %2")
                        .arg(name, platform::FromUtf8(result.checkPath)),
                    QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("MessageBox"));
    // A program can be started from the menu; that is where a customer looks for it.
    QCheckBox* menu = nullptr;
    // `menu` stays null for a product whose main file is no program, and the test after the box
    // relies on that. The message box takes ownership of the check box.
    if (result.mainIsProgram) {
        menu = new QCheckBox(QStringLiteral("&Add %1 to the applications menu").arg(name));
        menu->setObjectName(QStringLiteral("AddToMenuCheck"));
        menu->setChecked(true);
        box.setCheckBox(menu);
    }
    box.exec();
    // The check box belongs to `box`, which is still alive here, so it can be read after exec()
    // has returned.
    if (!menu || !menu->isChecked()) return;
    const platform::Status added =
        AddToMenu(result.installFolder, platform::Cp1252ToUtf8(product_.productCode),
                  platform::Cp1252ToUtf8(product_.productName), result.checkPath,
                  MenuIconPng(logo_));
    // A failed menu entry is reported but does not undo the installation: the product stays
    // unlocked and the program ends as after any success.
    if (!added)
        platform::ShowMessageBox(
            this,
            QStringLiteral("%1 could not be added to the applications menu.\n%2")
                .arg(name, platform::FromUtf8(FailureMessage(added.GetError()))),
            QStringLiteral("Unlocker Error"), QMessageBox::Warning);
}

void MainDlg::RemoveProduct(const std::string& folder) {
    const std::string name = platform::Cp1252ToUtf8(product_.productName);
    // The manifest is looked up by the product's code, and the removal works from what it lists.
    // Without a readable manifest nothing is removed.
    const platform::Result<InstallManifest> manifest =
        ReadManifest(folder, platform::Cp1252ToUtf8(product_.productCode));
    if (!manifest) {
        platform::ShowMessageBox(this,
                                 platform::FromUtf8(name + " cannot be removed.\n" +
                                                    FailureMessage(manifest.GetError())),
                                 QStringLiteral("Unlocker Error"), QMessageBox::Warning);
        return;
    }
    // Files that were kept do not turn the box into a warning; only those that could not be
    // removed do.
    const RemoveReport report = RemoveInstallation(folder, *manifest);
    platform::ShowMessageBox(this, platform::FromUtf8(DescribeRemoval(name, report)),
                             QStringLiteral("Unlocker Message"),
                             report.failed.empty() ? QMessageBox::Information : QMessageBox::Warning);
}

void MainDlg::UnlockLaterClick() {
    OrderInfo order;
    EntryDlg entry(product_, order, this);
    // Any result but 1 means the order was not completed, and the main dialog stays as it was.
    if (entry.Run() != 1) return;
    // This must come before the form is written, since the form is made from `order` and the entry
    // dialog has filled in only the customer's part.
    CompleteOrderInfo(order, product_);
    QtOrderUi ui;
    // Both keys are asked of the reader kept since Initialise, although it has been closed.
    const CardKeys keys{reader_->CardKey(), reader_->Extras().cardPublicKey};
    // When no form was written the customer returns to the main dialog and may try again. Messages
    // on the way come through `ui`.
    if (!WriteOrderForm(MakeOrderFileName(product_), order, keys, ui)) return;
    // The copied form lives on the clipboard only while the program runs (unless a
    // clipboard manager takes it): the customer leaves when done pasting it.
    if (!ui.FormOnClipboard()) EndProgram(0);
}

// The help window lives on the stack, so Run must not return before the customer has finished with
// it.
void MainDlg::HelpClick() {
    HelpDlg help(product_, this);
    help.Run();
}

void MainDlg::QuitClick() { EndProgram(0); }

}  // namespace unlocker
