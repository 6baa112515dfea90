// Drives the mail server harness over its standard input and output.
#include "support/mail_servers.h"

#include "support/temp_home.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

extern char** environ;

namespace support {
namespace {

// The number after "key": in one line of JSON.
std::uint16_t JsonNumber(const std::string& json, const std::string& key) {
    // The closing quote is part of the search, so "imap" does not match "imaps".
    const size_t at = json.find("\"" + key + "\": ");
    // The 4 covers two quotes, the colon and the space: "imap" found at 10 has its number at 18. A
    // missing key gives 0.
    return at == std::string::npos ? 0 : static_cast<std::uint16_t>(std::atoi(json.c_str() + at + key.size() + 4));
}

std::string JsonString(const std::string& json, const std::string& key) {
    const size_t at = json.find("\"" + key + "\": \"");
    if (at == std::string::npos) return {};
    // One more than for a number, for the opening quote. The value ends at the next quote; escapes
    // are not undone.
    const size_t start = at + key.size() + 5;
    return json.substr(start, json.find('"', start) - start);
}

std::string JsonText(const std::string& text) {
    std::string out = "\"";
    static const char digits[] = "0123456789abcdef";
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') out += '\\', out += ch;
        else if (c < 0x20 || c >= 0x80) out += std::string("\\u00") + digits[c >> 4] + digits[c & 15];
        else out += ch;
    }
    return out + "\"";
}

}  // namespace

// Starts the harness with pipes on its standard input and output and waits for one line of JSON
// with the ports. A failure is kept in error_ instead of being thrown.
MailServers::MailServers(bool postfix) {
    std::string made = (std::filesystem::temp_directory_path() / "mail-servers-XXXXXX").string();
    if (!::mkdtemp(made.data())) {
        error_ = "no temporary folder";
        return;
    }
    // Set only once the folder exists, as the destructor removes whatever is named here.
    folder_ = made;
    ::chmod(folder_.c_str(), 0711);
    int in[2], out[2];
    // Close-on-exec keeps the parent's ends out of the child, which would otherwise hold its own
    // input open and never see it end. The copies made on 0 and 1 do not inherit the flag.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
        error_ = "no pipes";
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    const std::string script = (TestDataDir() / "support" / "mail_servers.py").string();
    const std::string where = (folder_ / "servers").string();
    std::vector<std::string> args = {"/usr/bin/python3", script, where};
    if (!postfix) args.push_back("--no-postfix");
    std::vector<char*> argv;
    // These pointers lead into args, so nothing may be added to it after this loop.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // Returns the error number itself and does not throw or set a pid on failure, hence the test
    // of rc below.
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    // Both ends are handed to the members before rc is tested, so the destructor closes them even
    // when the start failed.
    toServer_ = in[1];
    fromServer_ = ::fdopen(out[0], "r");
    if (rc != 0) {
        error_ = "cannot start the mail server harness";
        return;
    }
    pid_ = pid;
    char* line = nullptr;
    size_t size = 0;
    // Blocks until the harness has written its line or has ended. The end is noticed only because
    // the parent closed its copy of the write end.
    const ssize_t n = ::getline(&line, &size, static_cast<FILE*>(fromServer_));
    const std::string json = n > 0 ? std::string(line, static_cast<size_t>(n)) : std::string();
    std::free(line);
    if (json.find("\"error\"") != std::string::npos || json.empty()) {
        error_ = json.empty() ? "the mail server harness said nothing" : json;
        return;
    }
    imaps_ = JsonNumber(json, "imaps");
    imap_ = JsonNumber(json, "imap");
    submission_ = JsonNumber(json, "submission");
    smtps_ = JsonNumber(json, "smtps");
    fingerprint_ = JsonString(json, "fingerprint");
    // Submission is required only when Postfix was asked for; the other two ports may be 0.
    ready_ = imaps_ != 0 && (!postfix || submission_ != 0);
    if (!ready_) error_ = "the mail servers did not all start: " + json;
}

// Asks the harness to quit and closes its input, then waits for it before closing its output and
// removing the folder, so that it is no longer using either.
MailServers::~MailServers() {
    if (toServer_ >= 0) {
        const std::string quit = "quit\n";
        [[maybe_unused]] const ssize_t n = ::write(toServer_, quit.data(), quit.size());
        ::close(toServer_);
    }
    if (pid_ > 0) {
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    if (fromServer_) std::fclose(static_cast<FILE*>(fromServer_));
    std::error_code ec;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
}

std::string MailServers::Password(const std::string& user) {
    return user == "orders" ? "order-desk-pw" : "customer-pw";
}

// One line out, one line back. The text must hold no newline, which would send two commands and
// put later answers out of step. Failures on this side start with "error", so callers need only
// look for "ok".
std::string MailServers::Command(const std::string& text) {
    if (pid_ <= 0) return "error not running";
    const std::string line = text + "\n";
    if (::write(toServer_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return "error write";
    char* answer = nullptr;
    size_t size = 0;
    const ssize_t n = ::getline(&answer, &size, static_cast<FILE*>(fromServer_));
    std::string out = n > 0 ? std::string(answer, static_cast<size_t>(n)) : std::string("error eof");
    std::free(answer);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

bool MailServers::Append(const std::string& user, const std::string& folder, const std::string& message) {
    // The message goes through a file because a command is a single line; the counter gives each
    // file its own name.
    const std::filesystem::path file = folder_ / ("append-" + std::to_string(++files_) + ".eml");
    WriteFileBytes(file, message);
    return Command("append " + user + " '" + folder + "' " + file.string()).rfind("ok", 0) == 0;
}

bool MailServers::Fill(const std::string& user, const std::vector<std::string>& messages) {
    // The inner block closes the stream, and so writes out the file, before the harness is told to
    // read it.
    const std::filesystem::path file = folder_ / ("fill-" + std::to_string(++files_) + ".json");
    {
        std::ofstream out(file, std::ios::binary);
        out << "[";
        for (size_t i = 0; i < messages.size(); ++i) out << (i ? "," : "") << JsonText(messages[i]);
        out << "]";
    }
    return Command("fill " + user + " " + file.string()).rfind("ok", 0) == 0;
}

int MailServers::Count(const std::string& user, const std::string& folder) {
    const std::string answer = Command("count " + user + " " + folder);
    // "ok 12" gives 12. Failure is -1, so 0 means an empty folder.
    return answer.rfind("ok ", 0) == 0 ? std::atoi(answer.c_str() + 3) : -1;
}

}  // namespace support
