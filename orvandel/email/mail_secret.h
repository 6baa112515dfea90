#pragma once

#include "email/mail_account.h"

#include <map>
#include <optional>
#include <string>

namespace orvandel {

// The mail account's password: kept in the desktop's secret store (the Secret Service,
// through libsecret) where there is one; where there is none, in this process's memory for
// the session only. Never in a file.
class MailPasswords {
public:
    MailPasswords() = default;
    ~MailPasswords();
    MailPasswords(const MailPasswords&) = delete;
    MailPasswords& operator=(const MailPasswords&) = delete;

    // Whether a Secret Service answers on the session bus.
    static bool StoreAvailable();

    // The password of the account: from this session's memory, else from the secret store.
    std::optional<std::string> Find(const MailAccount& account);
    // Keeps the password: in the secret store when there is one (true), and for the session.
    bool Keep(const MailAccount& account, const std::string& password);
    // Forgets it (after the server refused it): the session's copy and the stored one.
    void Forget(const MailAccount& account);

private:
    static std::string Key(const MailAccount& account);
    std::map<std::string, std::string> session_;
};

}  // namespace orvandel
