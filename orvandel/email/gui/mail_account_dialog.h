#pragma once

#include "email/mail_account.h"

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace orvandel {

// File > Mail Account...: the incoming and outgoing servers, the user, the sender, the
// folder orders are read from, what to mark on the orders imported, the password (into
// the secret store) and, marked unsafe, one certificate accepted by its fingerprint.
class TMailAccountDlg : public QDialog {
    Q_OBJECT
public:
    explicit TMailAccountDlg(QWidget* parent = nullptr);

    void setVisible(bool visible) override;

    // Fills the controls from the account; the password field is left empty.
    void SetAccount(const MailAccount& account, const std::string& ordersFolder, bool passwordKnown);
    // The account as the controls hold it; the fingerprint only when it is accepted.
    MailAccount Account() const;
    std::string OrdersFolder() const;
    // The password typed; empty: keep the one known.
    std::string Password() const;

    // Asked by "List Folders" for the server's folders, with the account and password as
    // typed; an error text, or the folders.
    std::function<std::vector<std::string>(const MailAccount&, const std::string& password,
                                           std::string& error)> listFolders;

    QLineEdit* ImapHostTE;
    QSpinBox* ImapPortSB;
    QComboBox* ImapSecurityCB;
    QLineEdit* SmtpHostTE;
    QSpinBox* SmtpPortSB;
    QComboBox* SmtpSecurityCB;
    QLineEdit* UserTE;
    QLineEdit* PasswordTE;
    QLineEdit* SenderAddressTE;
    QLineEdit* SenderNameTE;
    QComboBox* FolderCB;
    QPushButton* ListFoldersBtn;
    QLineEdit* OrdersFolderTE;
    QCheckBox* MarkSeenCB;
    QLineEdit* KeywordTE;
    QCheckBox* AcceptCertificateCB;
    QLineEdit* FingerprintTE;
    QLabel* ProblemLabel;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

public slots:
    void ListFoldersBtnClick();
    void OKBtnClick();

private:
    // What is wrong with the controls' content, or empty; `at` is the field at fault.
    QString Problem(QWidget** at) const;
};

}  // namespace orvandel
