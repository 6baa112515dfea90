#pragma once

#include "email/mail_import.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace orvandel {

// Chooses what to import orders from (mbox files, Maildir folders, saved messages) and the
// folder the order files go to. Made on first use and kept, so it remembers both.
class TImportDlg : public QDialog {
    Q_OBJECT
public:
    explicit TImportDlg(QWidget* parent = nullptr);

    std::vector<std::filesystem::path> Sources() const;
    std::filesystem::path OrdersFolder() const;
    // Puts a folder into the orders field when it is empty.
    void SuggestOrdersFolder(const QString& folder);
    // The choice as kept in the settings: the mailboxes and the orders folder.
    void SetChoice(const std::vector<std::string>& sources, const QString& ordersFolder);
    std::vector<std::string> SourceTexts() const;
    QString OrdersFolderText() const;

    QListWidget* MailboxList;
    QPushButton* AddFilesBtn;
    QPushButton* AddMaildirBtn;
    QPushButton* RemoveBtn;
    QLineEdit* OrdersFolderTE;
    QPushButton* BrowseBtn;
    QPushButton* ImportBtn;
    QPushButton* CancelBtn;

public slots:
    void AddFilesBtnClick();
    void AddMaildirBtnClick();
    void RemoveBtnClick();
    void BrowseBtnClick();

private:
    void AddSources(const QStringList& paths);
    void UpdateButtons();
};

// What an import did: the counts, and every message that gave no order with why: the ones
// that could not be read, then the ordinary mail.
class TImportResults : public QDialog {
    Q_OBJECT
public:
    explicit TImportResults(QWidget* parent = nullptr);

    // Fills the dialog from the report and shows it modally.
    void ShowReport(const ImportReport& report);

    QLineEdit* ReadTE;
    QLineEdit* ImportedTE;
    QLineEdit* AlreadyTE;
    QLineEdit* WithoutTE;
    QLineEdit* UnreadTE;
    QListWidget* UnreadList;
    QLabel* HintLabel;
    QLabel* StoppedLabel;
    QPushButton* OKBtn;
};

// A message that gave no order as the results list it: its date, sender and subject on one
// line, why on the next.
QString ImportEntryText(const ImportReport::Unread& entry, bool readable);

// Runs the import for the desk: the wait cursor, a progress bar once a run holds more than
// a few hundred messages (Cancel stops it after the message at hand).
platform::Result<ImportReport> RunMailImport(QWidget* parent, MailImport& import,
                           const std::vector<std::filesystem::path>& sources);

}  // namespace orvandel
