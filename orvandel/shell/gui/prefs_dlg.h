#pragma once

#include <QDialog>
#include <QString>

class QFileDialog;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace orvandel {

struct Desk;
class FolderChooser;

// The preferences dialog: the data folder and the boilerplate file of e-mail replies.
// It takes its values from the settings each time it comes up, so cancelled changes never
// linger; Save changes them in memory and reopens the product data file.
class TPrefsDlg : public QDialog {
    Q_OBJECT
public:
    explicit TPrefsDlg(Desk& desk, QWidget* parent = nullptr);

    // The boilerplate path as chosen, as EmailFileTE shows it.
    QString ChosenEmail() const { return email_; }
    // Takes `path` as the boilerplate to save; a file that a reply cannot carry (or that
    // cannot be read) is refused with a message, the earlier choice kept. True when taken.
    bool ChooseEmail(const QString& path);
    // The boilerplate file chooser, made on first use and kept.
    QFileDialog* OpenDialog();

public slots:
    void FormActivate();
    void EmailButtonClick();
    void OKButtonClick();
    void CancelButtonClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ShowEmail(const QString& path);

    QFrame* Bevel1;
    QLabel* Label3;
    FolderChooser* Folders;  // its path field, PathTE, shows the data folder
    QPushButton* EmailButton;
    QLineEdit* EmailFileTE;
    QFileDialog* OpenDialog1 = nullptr;
    QPushButton* OKButton;
    QPushButton* CancelButton;

    Desk& desk_;
    QString email_;
};

// The folder part of a boilerplate path, where the file dialog starts: up to its last
// separator, which is dropped unless the folder is the root.
QString BoilerplateFolder(const QString& path);

}  // namespace orvandel
