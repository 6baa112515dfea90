#pragma once

#include <QObject>

#include <initializer_list>
#include <memory>
#include <vector>

#include <signal.h>

class QSocketNotifier;

namespace platform {

// Turns Unix signals into a Qt signal from the event loop, where the program may do anything
// it does on its own (a signal handler may do next to nothing): the handler only writes the
// signal's number into a pipe that the loop watches. One at a time per process; the earlier
// handlers come back when it goes.
class UnixSignals : public QObject {
    Q_OBJECT
public:
    explicit UnixSignals(std::initializer_list<int> caught, QObject* parent = nullptr);
    ~UnixSignals() override;
    UnixSignals(const UnixSignals&) = delete;
    UnixSignals& operator=(const UnixSignals&) = delete;

signals:
    void Caught(int signal);

private:
    void Drain();

    std::vector<int> caught_;
    std::vector<struct sigaction> previous_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace platform
