// The mail password in a real Secret Service (gnome-keyring-daemon on the test's own
// session bus), and in the session alone where there is none.
#include "email/mail_secret.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

// Checks that a password kept through MailPasswords reaches a later instance when a Secret Service
// runs, and stays within its own instance when none does. The fixture starts a bus daemon and a
// keyring daemon as child processes and points DBUS_SESSION_BUS_ADDRESS at them, the one link
// between these daemons and the code under test. That variable belongs to the whole process, so
// SetUp notes its value and TearDown puts it back after both children have ended.
extern char** environ;

namespace {

using namespace orvandel;
namespace fs = std::filesystem;

// Looks args[0] up in PATH and gives the child input as its standard input, followed by end of
// file. Returns -1 where the pipe or the start fails. args is taken by value because argv needs
// pointers to writable characters.
pid_t Spawn(std::vector<std::string> args, const std::string& input = {}) {
    int in[2];
    if (::pipe(in) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    // A child that kept its own copy of the write end would never see end of file on its input.
    posix_spawn_file_actions_addclose(&actions, in[1]);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    if (!input.empty()) [[maybe_unused]] auto n = ::write(in[1], input.data(), input.size());
    ::close(in[1]);
    return pid;
}

void Stop(pid_t pid) {
    // Spawn's -1 must not reach kill, where it would signal every process the user may signal.
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

MailAccount Account() {
    MailAccount a;
    a.imapHost = "mail.example.test";
    a.user = "orders@example.test";
    return a;
}

class SecretTest : public support::IsolatedTest {
protected:
    void TearDown() override {
        // The keyring goes first, as it is a client of the bus.
        Stop(keyring_);
        Stop(bus_);
        if (hadBus_) ::setenv("DBUS_SESSION_BUS_ADDRESS", savedBus_.c_str(), 1);
        else ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    void SetUp() override {
        const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        hadBus_ = bus != nullptr;
        if (bus) savedBus_ = bus;
        ::setenv("XDG_DATA_HOME", (env_.Home() / ".local" / "share").c_str(), 1);
    }
    // A session bus of the test's own, and on it the keyring, its login keyring unlocked.
    bool StartKeyring() {
        const fs::path socket = env_.Runtime() / "bus";
        // With --nofork the daemon stays the very process whose pid Stop later signals.
        bus_ = Spawn({"dbus-daemon", "--session", "--nofork", "--address=unix:path=" + socket.string()});
        // Up to 100 waits of 50 ms, so a missing dbus-daemon costs about five seconds before the
        // test is skipped.
        for (int i = 0; i < 100 && !fs::exists(socket); ++i) usleep(50000);
        if (!fs::exists(socket)) return false;
        ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + socket.string()).c_str(), 1);
        keyring_ = Spawn({"gnome-keyring-daemon", "--foreground", "--components=secrets", "--unlock"}, "keyring-pw");
        // The keyring answers before its login collection is made: it is ready once a
        // password of an account no test uses can be kept there.
        MailAccount probe = Account();
        probe.user = "keyring-ready@example.test";
        for (int i = 0; i < 200; ++i) {
            MailPasswords passwords;
            if (MailPasswords::StoreAvailable() && passwords.Keep(probe, "ready")) {
                passwords.Forget(probe);
                return true;
            }
            usleep(50000);
        }
        return false;
    }

    pid_t bus_ = -1, keyring_ = -1;
    bool hadBus_ = false;
    std::string savedBus_;
};

TEST_F(SecretTest, TheSecretServiceKeepsThePassword) {
    if (!StartKeyring()) GTEST_SKIP() << "no gnome-keyring-daemon";
    {
        MailPasswords passwords;
        EXPECT_FALSE(passwords.Find(Account()));
        EXPECT_TRUE(passwords.Keep(Account(), "harbour-secret-7"));
    }
    // The first instance is gone by now, so only the store can answer.
    MailPasswords later;  // the next session finds it in the store
    EXPECT_EQ(later.Find(Account()).value_or(""), "harbour-secret-7");
    MailAccount other = Account();
    other.user = "someone@example.test";
    EXPECT_FALSE(later.Find(other));
    later.Forget(Account());
    // Another fresh instance shows that Forget reached the store and not just the memory of later.
    EXPECT_FALSE(MailPasswords().Find(Account()));
}

TEST_F(SecretTest, WithoutAStoreThePasswordLastsTheSessionAndIsWrittenNowhere) {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (env_.Runtime() / "no-bus").string()).c_str(), 1);
    EXPECT_FALSE(MailPasswords::StoreAvailable());
    {
        MailPasswords passwords;
        // False means not stored for good; the password can still be found in this instance.
        EXPECT_FALSE(passwords.Keep(Account(), "harbour-secret-8"));
        EXPECT_EQ(passwords.Find(Account()).value_or(""), "harbour-secret-8");
    }
    EXPECT_FALSE(MailPasswords().Find(Account()));
    EXPECT_FALSE(support::AnyFileHolds(env_.Root(), "harbour-secret-8"));
}

}  // namespace
