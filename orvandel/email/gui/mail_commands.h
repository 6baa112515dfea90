#pragma once

#include "email/mail_secret.h"
#include "email/reply_mail.h"

#include <QObject>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace orvandel {

struct Desk;
class TImportResults;
class TMailAccountDlg;
class TSendWindow;

// The desk's commands with the mail servers: the account, the fetch of orders, and the
// sending of replies once the reply job has written them. Its dialogs are made on first use.
class MailCommands : public QObject {
    Q_OBJECT
public:
    MailCommands(Desk& desk, QWidget* window);

    // What sending needs of each gathered order, read before the reply job rewrites them.
    std::vector<ReplyOrder> BeforeReply(
        const std::vector<std::string>& gathered,
        const std::function<std::string(const std::string& code)>& productName) const;
    // Offers to send the replies written (the orders of `before` whose file is now a reply).
    void AfterReply(const std::vector<ReplyOrder>& before);

public slots:
    void MailAccountClick();
    void FetchOrdersClick();

private:
    std::optional<std::string> Password(const MailAccount& account);
    std::string OrdersFolder() const;

    Desk& desk_;
    QWidget* window_;
    MailPasswords passwords_;
    TMailAccountDlg* accountDlg_ = nullptr;
    TImportResults* results_ = nullptr;
    TSendWindow* sendWindow_ = nullptr;
};

}  // namespace orvandel
