#pragma once

#include <QApplication>
#include <QCursor>

namespace platform {

// The hourglass for as long as the guard lives.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// The normal pointer over the hourglass for as long as the guard lives: a box that wants an
// answer in the middle of a job shows the arrow. With `when` false it does nothing.
class NormalCursor {
public:
    explicit NormalCursor(bool when = true) : when_(when) {
        if (when_) QApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
    }
    ~NormalCursor() {
        if (when_) QApplication::restoreOverrideCursor();
    }
    NormalCursor(const NormalCursor&) = delete;
    NormalCursor& operator=(const NormalCursor&) = delete;

private:
    bool when_;
};

}  // namespace platform
