#pragma once

#include <QMap>
#include <QString>
#include <QWidget>

class QComboBox;
class QListWidget;
class QListWidgetItem;

namespace orvandel {

// The desk's folder chooser: a folder list (`DirectoryListBox1`) showing the open folder's
// path from the root down, then its sub-folders, and a drive selector (`DriveComboBox1`)
// bound to it. Double-clicking a line (or Enter) opens that folder; a single click only
// highlights it.
class FolderChooser : public QWidget {
    Q_OBJECT
public:
    explicit FolderChooser(QWidget* parent = nullptr);

    // Opens the folder (the nearest existing one when it has gone).
    void SetFolder(const QString& folder);
    // The open folder: absolute, no trailing "/" except for the root.
    QString Folder() const { return folder_; }
    // Opens the highlighted line, so a folder that was only highlighted counts as chosen.
    void OpenHighlighted();

    QListWidget* DirectoryListBox1() const { return list_; }
    QComboBox* DriveComboBox1() const { return drives_; }

signals:
    void FolderChanged(const QString& folder);

private:
    void Fill();
    void FillDrives();
    void DriveComboBox1Change(int index);
    void OpenItem(QListWidgetItem* item);
    void Open(const QString& folder);

    QListWidget* list_;
    QComboBox* drives_;
    QString folder_;
    QMap<QString, QString> driveFolders_;  // the current folder of each drive
};

}  // namespace orvandel
