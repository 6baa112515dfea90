#pragma once

#include "email/mail_account.h"
#include "email/reply_mail.h"

#include <QDialog>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QTableWidget;

namespace orvandel {

// The replies just written, one row each (customer, address, product, subject, what became
// of it) with a checkbox: Send sends the checked ones through the outgoing server; with no
// outgoing server set, Save Drafts writes them as .eml files for a mail program instead.
// A reply sent is recorded and never sent again; one that fails stays checked, with the
// server's answer beside it.
class TSendWindow : public QDialog {
    Q_OBJECT
public:
    explicit TSendWindow(QWidget* parent = nullptr);

    // `password` is asked when sending begins; nothing: the sending is not begun.
    void SetReplies(std::vector<ReplyOrder> replies, const MailAccount& account,
                    std::filesystem::path sentRecord,
                    std::function<std::optional<std::string>()> password);
    // Tells that the server refused the password, so it is asked again next time.
    std::function<void()> passwordRefused;

    QTableWidget* ReplyList;
    QLabel* StatusLabel;
    QPushButton* SendBtn;
    QPushButton* DraftsBtn;
    QPushButton* CloseBtn;

public slots:
    void SendBtnClick();
    void DraftsBtnClick();

private:
    enum Column { kCustomer, kAddress, kProduct, kSubject, kState, kColumns };
    bool Checked(int row) const;
    void SetState(int row, const QString& text, bool done);
    void UpdateButtons();

    std::vector<ReplyOrder> replies_;
    MailAccount account_;
    std::filesystem::path sentRecord_;
    std::function<std::optional<std::string>()> password_;
};

}  // namespace orvandel
