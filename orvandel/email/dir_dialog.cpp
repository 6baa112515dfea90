/*
 * Shows a modal dialog of fixed size in which the user picks a folder. The current folder lives in
 * the FolderChooser alone: SetFolder and Folder pass straight through to it. Folder therefore
 * answers after Cancel too, and a caller must look at the dialog's result to know whether the
 * choice was confirmed.
 */
#include "email/dir_dialog.h"

#include "platform/fonts.h"
#include "shell/folder_chooser.h"

#include <QFrame>
#include <QListWidget>
#include <QPushButton>

namespace orvandel {

// CustomizeWindowHint turns off the default window decorations, so just the title, system menu and
// close button named here are requested.
TDirDialog::TDirDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("DirDialog"));
    setWindowTitle(QStringLiteral("Choose a Directory containing Email orders"));
    setFont(platform::MapFont(QStringLiteral("System"), 13));
    setFixedSize(389, 212);
    setModal(true);

    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::Box);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Bevel1->setGeometry(8, 8, 280, 196);

    Folders = new FolderChooser(this);
    Folders->setObjectName(QStringLiteral("Folders"));
    // The list sits 8 pixels inside the frame on each side: 280 - 2 * 8 = 264 wide, 196 - 2 * 8 =
    // 180 high.
    Folders->setGeometry(16, 16, 264, 180);

    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setGeometry(298, 16, 83, 30);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setGeometry(298, 54, 83, 30);

    // Enter in the folder list opens the folder rather than closing the dialog.
    OKBtn->setAutoDefault(false);
    CancelBtn->setAutoDefault(false);
    connect(OKBtn, &QPushButton::clicked, this, &TDirDialog::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

QString TDirDialog::Folder() const { return Folders->Folder(); }

void TDirDialog::SetFolder(const QString& folder) { Folders->SetFolder(folder); }

void TDirDialog::OKBtnClick() {
    // A folder that was only highlighted counts as chosen.
    Folders->OpenHighlighted();
    // Accepting comes last, so the folder is already opened when the caller reads Folder.
    accept();
}

}  // namespace orvandel
