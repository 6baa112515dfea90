#include "platform/start_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

extern char** environ;

namespace platform {
namespace {

Error Failed(const std::filesystem::path& program, int error) {
    return Error{"Cannot start", program, std::error_code(error, std::generic_category())};
}

// In the forked children only async-signal-safe calls are made. The grandchild reports why
// it could not become the program through a pipe that its exec closes.
[[noreturn]] void Fail(int pipeOut, int error) {
    (void)!::write(pipeOut, &error, sizeof error);
    ::_exit(127);
}

}  // namespace

int StartFailureCode(const Error& error) {
    if (error.reason.category() != std::generic_category()) return 31;
    switch (error.reason.value()) {
    case ENOENT: return 2;
    case ENOTDIR: return 3;
    case EACCES:
    case EPERM:
    case EISDIR: return 5;
    case ENOMEM:
    case EAGAIN: return 8;
    case ENOEXEC:
    case ELIBBAD: return 11;
    default: return 31;
    }
}

Status StartProgram(const std::filesystem::path& program, const std::filesystem::path& workingDir) {
    const std::string file = program.string();
    const std::string dir = workingDir.string();
    char* const argv[] = {const_cast<char*>(file.c_str()), nullptr};

    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return Failed(program, errno);
    const pid_t child = ::fork();
    if (child < 0) {
        const int error = errno;
        ::close(report[0]);
        ::close(report[1]);
        return Failed(program, error);
    }
    if (child == 0) {
        ::close(report[0]);
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild < 0) Fail(report[1], errno);
        if (grandchild > 0) ::_exit(0);
        // The program starts with default signal handling and nothing blocked.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        for (int s = 1; s < NSIG; ++s) ::sigaction(s, &dfl, nullptr);
        if (::chdir(dir.c_str()) != 0) Fail(report[1], errno);
        ::execve(file.c_str(), argv, environ);
        Fail(report[1], errno);
    }
    ::close(report[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    int error = 0;
    ssize_t got;
    do got = ::read(report[0], &error, sizeof error);
    while (got < 0 && errno == EINTR);
    ::close(report[0]);
    if (got == ssize_t(sizeof error)) return Failed(program, error);
    // The first child died before it could tell: no reason of the system's to give.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return Error{"Cannot start", program, {}};
    return {};
}

}  // namespace platform
