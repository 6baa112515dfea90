#include "shell/gui/prefs_dlg.h"

#include "platform/gui/completion_guard.h"
#include "platform/gui/message_box.h"
#include "platform/gui/fonts.h"
#include "platform/gui/qt_text.h"
#include "shell/boilerplate.h"
#include "shell/desk.h"
#include "shell/gui/folder_chooser.h"

#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

namespace orvandel {
namespace {

void MakeReadOnlyField(QLineEdit* field) {
    field->setReadOnly(true);
    field->setFont(platform::MapFont(QStringLiteral("QuickType Mono"), 11));
    QPalette pal = field->palette();
    pal.setColor(QPalette::Base, pal.color(QPalette::Button));
    field->setPalette(pal);
}

}  // namespace

QString BoilerplateFolder(const QString& path) {
    const int cut = path.lastIndexOf(QLatin1Char('/'));
    if (cut < 0) return QString();
    if (cut == 0) return QStringLiteral("/");
    return path.left(cut);
}

TPrefsDlg::TPrefsDlg(Desk& desk, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), desk_(desk) {
    setObjectName(QStringLiteral("PrefsDlg"));
    setWindowTitle(QStringLiteral("Preferences"));
    setFont(platform::MapFont(QStringLiteral("System"), 13));
    setFixedSize(478, 347);
    setModal(true);

    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::Box);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Bevel1->setGeometry(8, 8, 462, 286);

    QPalette blue = palette();
    blue.setColor(QPalette::WindowText, Qt::blue);

    Label3 = new QLabel(QStringLiteral("&Data folder:"), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setPalette(blue);
    Label3->setGeometry(20, 18, 200, 18);

    // The folder chooser's path field stands where the data folder is shown: it shows the
    // folder open in the list (it follows every folder opened), and a folder can be typed
    // or pasted into it.
    Folders = new FolderChooser(this);
    Folders->setObjectName(QStringLiteral("Folders"));
    Folders->setGeometry(20, 38, 438, 188);
    Folders->NamePathField(Label3, QStringLiteral("Data folder"));

    EmailButton = new QPushButton(QStringLiteral("&Email reply boilerplate..."), this);
    EmailButton->setObjectName(QStringLiteral("EmailButton"));
    EmailButton->setGeometry(20, 234, 210, 26);

    EmailFileTE = new QLineEdit(this);
    EmailFileTE->setObjectName(QStringLiteral("EmailFileTE"));
    EmailFileTE->setAccessibleName(QStringLiteral("Email reply boilerplate"));
    MakeReadOnlyField(EmailFileTE);
    // Read-only, but reached by Tab so that the path can be read out and copied.
    EmailFileTE->setFocusPolicy(Qt::StrongFocus);
    EmailFileTE->setGeometry(20, 264, 438, 22);

    OKButton = new QPushButton(style()->standardIcon(QStyle::SP_DialogSaveButton),
                               QStringLiteral("&Save"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setGeometry(270, 306, 95, 30);
    OKButton->setDefault(true);

    CancelButton = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton),
                                   QStringLiteral("&Cancel"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    CancelButton->setGeometry(375, 306, 95, 30);

    connect(EmailButton, &QPushButton::clicked, this, &TPrefsDlg::EmailButtonClick);
    connect(OKButton, &QPushButton::clicked, this, &TPrefsDlg::OKButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &TPrefsDlg::CancelButtonClick);
}

QFileDialog* TPrefsDlg::OpenDialog() {
    if (!OpenDialog1) {
        OpenDialog1 = new QFileDialog(this, QStringLiteral("Select a boilerplate file to include in email replies"));
        OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
        OpenDialog1->setOption(QFileDialog::DontUseNativeDialog);
        OpenDialog1->setFileMode(QFileDialog::ExistingFile);
        OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
        OpenDialog1->setDefaultSuffix(QStringLiteral("txt"));
        OpenDialog1->setNameFilter(QStringLiteral("Text files (*.txt *.TXT *.Txt)"));
        platform::GuardCompletions(OpenDialog1);
    }
    return OpenDialog1;
}

void TPrefsDlg::showEvent(QShowEvent* event) {
    FormActivate();
    QDialog::showEvent(event);
}

void TPrefsDlg::ShowEmail(const QString& path) {
    email_ = path;
    EmailFileTE->setText(path);
}

void TPrefsDlg::FormActivate() {
    Folders->SetFolder(platform::FromUtf8(desk_.settings.Data));
    ShowEmail(platform::FromUtf8(desk_.settings.email));
    // The keyboard starts in the folder list.
    Folders->FocusList();
}

void TPrefsDlg::EmailButtonClick() {
    QFileDialog* dialog = OpenDialog();
    // The chosen boilerplate's folder; without one, the data folder, where the desk keeps its own.
    const QString folder = BoilerplateFolder(email_);
    dialog->setDirectory(folder.isEmpty() ? platform::FromUtf8(desk_.settings.Data) : folder);
    if (dialog->exec() != QDialog::Accepted) return;
    const QStringList files = dialog->selectedFiles();
    if (!files.isEmpty()) ChooseEmail(files.first());
}

bool TPrefsDlg::ChooseEmail(const QString& path) {
    // Refused here rather than at every reply: its text goes into each reply as it is.
    if (const auto boilerplate = ReadBoilerplate(platform::ToUtf8(path)); !boilerplate) {
        platform::PlainMessage(this, platform::FromUtf8(boilerplate.GetError().what));
        return false;
    }
    ShowEmail(path);
    return true;
}

void TPrefsDlg::OKButtonClick() {
    // A typed path that names no folder has been said so; the dialog stays for mending it.
    if (!Folders->OpenChosen()) return;
    desk_.settings.email = platform::ToUtf8(email_);
    QString folder = Folders->Folder();
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    desk_.settings.Data = platform::ToUtf8(folder);
    desk_.DataFolderChanged();
    accept();
}

void TPrefsDlg::CancelButtonClick() {
    reject();
}

}  // namespace orvandel
