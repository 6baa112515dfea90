#include "email/gui/dir_dialog.h"

#include "platform/gui/fonts.h"
#include "shell/gui/folder_chooser.h"

#include <QFrame>
#include <QPushButton>

namespace orvandel {
namespace {

constexpr int kPathFieldHeight = 28;  // the chooser's path field and the space below it

}  // namespace

TDirDialog::TDirDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("DirDialog"));
    setWindowTitle(QStringLiteral("Choose a Directory containing Email orders"));
    setFont(platform::MapFont(QStringLiteral("System"), 13));
    // Taller than the list alone needed by the path field above it, so the list keeps
    // its rows.
    setFixedSize(389, 212 + kPathFieldHeight);
    setModal(true);

    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::Box);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Bevel1->setGeometry(8, 8, 280, 196 + kPathFieldHeight);

    Folders = new FolderChooser(this);
    Folders->setObjectName(QStringLiteral("Folders"));
    Folders->setGeometry(16, 16, 264, 180 + kPathFieldHeight);

    OKBtn = new QPushButton(QStringLiteral("&OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setGeometry(298, 16, 83, 30);
    CancelBtn = new QPushButton(QStringLiteral("&Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setGeometry(298, 54, 83, 30);

    // Enter opens a folder rather than closing the dialog; the chooser keeps it from
    // reaching the buttons.
    OKBtn->setAutoDefault(false);
    CancelBtn->setAutoDefault(false);
    connect(OKBtn, &QPushButton::clicked, this, &TDirDialog::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

QString TDirDialog::Folder() const { return Folders->Folder(); }

void TDirDialog::SetFolder(const QString& folder) { Folders->SetFolder(folder); }

void TDirDialog::OKBtnClick() {
    // A folder that was only highlighted counts as chosen; a typed path that names no
    // folder has been said so, and the dialog stays.
    if (Folders->OpenChosen()) accept();
}

void TDirDialog::showEvent(QShowEvent* event) {
    // The keyboard starts in the folder list.
    Folders->FocusList();
    QDialog::showEvent(event);
}

}  // namespace orvandel
