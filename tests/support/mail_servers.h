#pragma once
// The tests' own mail servers (tests/support/mail_servers.py): Dovecot and Postfix on
// loopback, started for the object's life in a folder of their own and stopped with it.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace support {

class MailServers {
public:
    // Starts the servers in a temporary folder of their own, passable for the servers'
    // users (a test's home is not), removed with the object; `postfix` false leaves out
    // SMTP. Ready() is false when they could not start, Error() says why.
    explicit MailServers(bool postfix = true);
    ~MailServers();
    MailServers(const MailServers&) = delete;
    MailServers& operator=(const MailServers&) = delete;

    bool Ready() const { return ready_; }
    const std::string& Error() const { return error_; }

    std::uint16_t Imaps() const { return imaps_; }
    std::uint16_t Imap() const { return imap_; }
    std::uint16_t Submission() const { return submission_; }  // 0 without Postfix
    std::uint16_t Smtps() const { return smtps_; }
    const std::string& Fingerprint() const { return fingerprint_; }  // AB:CD:...
    static std::string Address(const std::string& user) { return user + "@example.test"; }
    static std::string Password(const std::string& user);

    // One command of the harness; its answer ("ok ..." or "error ...").
    std::string Command(const std::string& line);
    // A message into a user's folder through IMAP APPEND.
    bool Append(const std::string& user, const std::string& folder, const std::string& message);
    // Messages straight into the user's INBOX, as a delivery agent writes them.
    bool Fill(const std::string& user, const std::vector<std::string>& messages);
    int Count(const std::string& user, const std::string& folder);

private:
    std::filesystem::path folder_;
    int pid_ = -1;
    int toServer_ = -1;
    void* fromServer_ = nullptr;  // FILE*
    bool ready_ = false;
    std::string error_;
    std::uint16_t imaps_ = 0, imap_ = 0, submission_ = 0, smtps_ = 0;
    std::string fingerprint_;
    int files_ = 0;
};

}  // namespace support
