#pragma once

#include <QDialog>
#include <QString>

class QFrame;
class QPushButton;

namespace orvandel {

class FolderChooser;

// The folder chooser of the "Directory..." commands. Created once at start-up, so it keeps
// its folder from one command to the next.
class TDirDialog : public QDialog {
    Q_OBJECT
public:
    explicit TDirDialog(QWidget* parent = nullptr);

    // The folder open in the folder list.
    QString Folder() const;
    void SetFolder(const QString& folder);

public slots:
    void OKBtnClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QFrame* Bevel1;
    FolderChooser* Folders;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
};

}  // namespace orvandel
