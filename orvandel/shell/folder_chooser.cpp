/*
 * Keeps a folder list and a drive selector showing the same open folder. Every change of folder
 * goes through SetFolder, which settles on an existing folder, picks its drive, remembers the
 * folder for that drive and refills the list. The user's own choices arrive through Open, which
 * also emits FolderChanged; a direct call to SetFolder emits nothing.
 */
#include "shell/folder_chooser.h"

#include "platform/qt_text.h"
#include "shell/folder_list.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QStorageInfo>
#include <QStyle>
#include <QVBoxLayout>

namespace orvandel {
namespace {

constexpr int kPathRole = Qt::UserRole;

}  // namespace

FolderChooser::FolderChooser(QWidget* parent) : QWidget(parent) {
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("DirectoryListBox1"));
    list_->setAccessibleName(QStringLiteral("Folders"));
    drives_ = new QComboBox(this);
    drives_->setObjectName(QStringLiteral("DriveComboBox1"));
    // On Linux a screen reader names a combo box by its current entry; the description
    // says what the entries are.
    drives_->setAccessibleName(QStringLiteral("Drive"));
    drives_->setAccessibleDescription(QStringLiteral("Drive"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(list_, 1);
    layout->addWidget(drives_);
    // The drives must be filled before the first SetFolder, which looks for its drive among them.
    FillDrives();
    connect(list_, &QListWidget::itemActivated, this, &FolderChooser::OpenItem);
    // `activated` fires only on the user's choice, so the setCurrentIndex in SetFolder does not
    // come back here and open a folder again.
    connect(drives_, &QComboBox::activated, this, &FolderChooser::DriveComboBox1Change);
    SetFolder(QDir::homePath());
}

void FolderChooser::FillDrives() {
    // "/" first, then the roots of the other mounted volumes.
    QStringList roots{QStringLiteral("/")};
    for (const QStorageInfo& v : QStorageInfo::mountedVolumes()) {
        const QString root = v.rootPath();
        if (!v.isValid() || !v.isReady() || roots.contains(root)) continue;
        // A single file can be a mount point too; only folders can be opened.
        if (!QFileInfo(root).isDir()) continue;
        roots << root;
    }
    // Sorting starts after "/" to keep it at index 0, where SetFolder begins its search.
    std::sort(roots.begin() + 1, roots.end());
    for (const QString& r : roots) drives_->addItem(r, r);
}

void FolderChooser::SetFolder(const QString& folder) {
    folder_ = platform::FromUtf8(NearestExistingFolder(platform::ToUtf8(folder)));
    // The drive selector follows: the volume whose root is the longest match.
    int best = 0;
    for (int i = 0; i < drives_->count(); ++i) {
        const QString root = drives_->itemData(i).toString();
        // The added "/" keeps "/mnt/ab" from counting as inside "/mnt/a".
        const bool inside = folder_ == root ||
                            folder_.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
        // For "/mnt/usb/photos" with the drives "/", "/mnt" and "/mnt/usb", the lengths 1, 4 and 8
        // make "/mnt/usb" win.
        if (inside && root.size() > drives_->itemData(best).toString().size()) best = i;
    }
    drives_->setCurrentIndex(best);
    driveFolders_[drives_->itemData(best).toString()] = folder_;
    Fill();
}

void FolderChooser::Fill() {
    list_->clear();
    const QIcon openIcon = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closedIcon = style()->standardIcon(QStyle::SP_DirClosedIcon);
    QListWidgetItem* current = nullptr;
    for (const FolderEntry& e : FolderListEntries(platform::ToUtf8(folder_))) {
        auto* item = new QListWidgetItem(e.onPath ? openIcon : closedIcon,
                                         QString(e.depth * 2, QLatin1Char(' ')) +
                                             platform::FromUtf8(e.name),
                                         list_);
        // The visible text is only an indented name, so the full path travels with the item.
        item->setData(kPathRole, platform::FromUtf8(e.path));
        // Both paths have been through NormaliseFolder, so plain comparison finds the open
        // folder's line.
        if (e.onPath && platform::FromUtf8(e.path) == folder_) current = item;
    }
    if (current) list_->setCurrentItem(current);
}

void FolderChooser::Open(const QString& folder) {
    SetFolder(folder);
    // Sends `folder_`, not the argument, since SetFolder may have settled on a parent of a folder
    // that has gone.
    emit FolderChanged(folder_);
}

void FolderChooser::OpenItem(QListWidgetItem* item) {
    // The path is copied out first: Fill clears the list, which deletes `item` while Open is still
    // running.
    if (item) Open(item->data(kPathRole).toString());
}

void FolderChooser::OpenHighlighted() {
    QListWidgetItem* item = list_->currentItem();
    // The open folder's own line is highlighted after each fill; skipping it avoids a needless
    // refill and signal.
    if (item && item->data(kPathRole).toString() != folder_) OpenItem(item);
}

void FolderChooser::DriveComboBox1Change(int index) {
    const QString root = drives_->itemData(index).toString();
    // Returns to the folder last open on that drive, or to its root on the first visit.
    Open(driveFolders_.value(root, root));
}

}  // namespace orvandel
