#pragma once

#include "email/gui/mail_feature.h"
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
class TImportDlg;
class TImportResults;
class TMailAccountDlg;
class TSendWindow;

// The desk's commands with mail: the import of orders from mailboxes, and with the mail
// servers the account, the fetch of orders, and the sending of replies once the reply job
// has written them. Its dialogs are made on first use.
class MailCommands : public QObject, public MailFeature {
    Q_OBJECT
public:
    MailCommands(Desk& desk, QWidget* window);

    // What sending needs of each gathered order, read before the reply job rewrites them.
    void BeforeReply(const std::vector<std::string>& gathered,
                     const std::function<std::string(const std::string& code)>& productName) override;
    // Offers to send the replies written (the orders read by BeforeReply whose file is now
    // a reply).
    void AfterReply() override;

public slots:
    std::string ImportOrdersClick() override;
    void MailAccountClick() override;
    void FetchOrdersClick() override;

private:
    std::optional<std::string> Password(const MailAccount& account);
    std::string OrdersFolder() const;

    Desk& desk_;
    QWidget* window_;
    MailPasswords passwords_;
    TMailAccountDlg* accountDlg_ = nullptr;
    TImportResults* results_ = nullptr;
    TImportDlg* importDlg_ = nullptr;
    TImportResults* importResults_ = nullptr;
    TSendWindow* sendWindow_ = nullptr;
    std::vector<ReplyOrder> beforeReply_;
};

}  // namespace orvandel
