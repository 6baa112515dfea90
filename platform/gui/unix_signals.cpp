/*
 * Carries signals from the handler to the event loop through a non-blocking pipe held in file-wide
 * state. OnSignal writes one byte per signal, the notifier wakes the loop, and Drain emits Caught
 * for each byte read. The pipe must exist before the handlers are installed, and the earlier
 * handlers must be back before it closes.
 */
#include "platform/gui/unix_signals.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace platform {
namespace {

// The pipe's ends; the handler writes to the second.
int gPipe[2] = {-1, -1};

void OnSignal(int signal) {
    // The interrupted code may be about to read errno, which write can change.
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    // A full pipe already holds signals enough to act on.
    [[maybe_unused]] const ssize_t n = ::write(gPipe[1], &number, 1);
    errno = saved;
}

}  // namespace

UnixSignals::UnixSignals(std::initializer_list<int> caught, QObject* parent)
    : QObject(parent), caught_(caught), previous_(caught.size()) {
    if (gPipe[0] >= 0) throw std::logic_error("UnixSignals: one at a time");
    if (::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        gPipe[0] = gPipe[1] = -1;
        throw std::runtime_error("UnixSignals: no pipe");
    }
    notifier_ = std::make_unique<QSocketNotifier>(gPipe[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &UnixSignals::Drain);
    struct sigaction action {};
    action.sa_handler = &OnSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < caught_.size(); ++i) ::sigaction(caught_[i], &action, &previous_[i]);
}

UnixSignals::~UnixSignals() {
    for (std::size_t i = 0; i < caught_.size(); ++i) ::sigaction(caught_[i], &previous_[i], nullptr);
    notifier_.reset();
    ::close(gPipe[0]);
    ::close(gPipe[1]);
    gPipe[0] = gPipe[1] = -1;
}

void UnixSignals::Drain() {
    unsigned char numbers[64];
    ssize_t n;
    // Read fails once the pipe is empty, which ends the loop; a blocking pipe would hang the event
    // loop here.
    while ((n = ::read(gPipe[0], numbers, sizeof numbers)) > 0)
        for (ssize_t i = 0; i < n; ++i) emit Caught(numbers[i]);
}

}  // namespace platform
