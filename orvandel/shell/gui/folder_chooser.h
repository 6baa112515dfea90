#pragma once

#include <QMap>
#include <QString>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;

namespace orvandel {

// The desk's folder chooser: a path field (`PathTE`) in which a folder can be typed or
// pasted, a folder list (`DirectoryListBox1`) showing the open folder's path from the root
// down, then its sub-folders, and a drive selector (`DriveComboBox1`) bound to it.
// Double-clicking a line, or Enter on it, opens that folder; a single click only
// highlights it; typing the start of a name highlights the next line with that name.
// Enter in the list or the path field is theirs: it never reaches the dialog's buttons.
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
    // Opens the folder typed in the path field. A path that names no folder is said so
    // in a message; nothing changes and false comes back.
    bool OpenTyped();
    // What a dialog's OK does first: opens the folder typed, when the path field was edited
    // last, else the highlighted line. False when the typed path names no folder.
    bool OpenChosen();

    // The keyboard into the folder list: arrows, type-ahead and Enter work at once.
    void FocusList();
    // Names the path field by what it holds in a dialog: `label`'s access key leads to it,
    // and a screen reader says `accessibleName`.
    void NamePathField(QLabel* label, const QString& accessibleName);

signals:
    void FolderChanged(const QString& folder);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void EnsureFilled();
    void Fill();
    void FillDrives();
    void DriveComboBox1Change(int index);
    void OpenItem(QListWidgetItem* item);
    void Open(const QString& folder);

    QLineEdit* path_;
    QListWidget* list_;
    QComboBox* drives_;
    QString folder_;
    bool typed_ = false;  // the path field was edited after the last folder opened
    bool filled_ = false;  // the other volumes and the list have been read
    QMap<QString, QString> driveFolders_;  // the current folder of each drive
};

}  // namespace orvandel
