/*
 * Helpers for driving Qt windows from tests. ModalDriver polls with a timer, which keeps firing
 * inside a dialog's own event loop, and hands each new modal dialog to the next queued action. The
 * actions are built from the button, message box and file dialog helpers, which close the dialog
 * themselves when they fail, so that the blocked code returns. The rest waits for conditions,
 * closes windows after a test, and reports tab order and access keys.
 */
#include "support/gui_test.h"

#include <QDateTime>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

namespace testsupport {

class ModalDriver::HideWatcher : public QObject {
public:
    explicit HideWatcher(ModalDriver* driver) : driver_(driver) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Forgetting the dialog when it hides lets Poll take the same object for a new one if it
        // is shown again between two polls.
        if (event->type() == QEvent::Hide && watched == driver_->current_) driver_->current_ = nullptr;
        // False lets the event go on to the dialog.
        return false;
    }

private:
    ModalDriver* driver_;
};

ModalDriver::ModalDriver(int timeoutMs) : timeoutMs_(timeoutMs) {
    // A dialog that is already up runs the code that makes this driver: it is not one of
    // the dialogs to act on, even when it is the top one again for a moment between two.
    base_ = QApplication::activeModalWidget();
    watcher_ = new HideWatcher(this);
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start();
}

ModalDriver::~ModalDriver() {
    timer_.stop();
    // The pointer is null if the dialog was destroyed meanwhile; one still alive must not keep a
    // filter that is about to be deleted.
    if (current_) current_->removeEventFilter(watcher_);
    delete watcher_;
    if (!pending_.empty())
        ADD_FAILURE() << pending_.size() << " expected modal dialog(s) never came up";
}

ModalDriver& ModalDriver::Then(Action action) {
    pending_.push_back(std::move(action));
    return *this;
}

namespace {

// A message box ends with Cancel as its result even when it has no such button.
void ForceClose(QWidget* w) {
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
        box->done(QMessageBox::Cancel);
    } else if (auto* dlg = qobject_cast<QDialog*>(w)) {
        dlg->reject();
    } else {
        w->close();
    }
}

}  // namespace

void ModalDriver::Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // With no dialog to act on, both marks are cleared, so whatever comes up next counts as new.
    if (!modal || (base_ && modal == base_)) {
        current_ = nullptr;
        unexpected_ = nullptr;
        return;
    }
    if (modal == current_ || modal == unexpected_) {
        // Checked at each 10 ms tick, so with the default 5000 a dialog is closed just after five
        // seconds, counted from when its action was scheduled or it appeared unexpectedly.
        if (now - since_ > timeoutMs_) {
            ADD_FAILURE() << "modal dialog \"" << modal->windowTitle().toStdString()
                          << "\" stayed open; closing it";
            ForceClose(modal);
            current_ = nullptr;
            unexpected_ = nullptr;
        }
        return;
    }
    if (pending_.empty()) {
        // Remembered rather than failed at once, as it may close by itself in time. An action
        // queued later is not given to it, since the test above returns first.
        unexpected_ = modal;
        since_ = now;
        return;
    }
    // Taken off the queue before it runs: the action may open another dialog, whose event loop
    // calls Poll again and must find the next action in front.
    Action action = std::move(pending_.front());
    pending_.pop_front();
    // Only one dialog is watched at a time. One that returns to the top after a nested dialog
    // counts as new and takes the next action.
    if (current_) current_->removeEventFilter(watcher_);
    current_ = modal;
    modal->installEventFilter(watcher_);
    since_ = now;
    ++handled_;
    // Let the dialog finish showing before acting on it.
    QPointer<QWidget> target = modal;
    // The timer belongs to the dialog and is dropped with it. The action is captured by copy
    // because Poll has returned by then.
    QTimer::singleShot(0, modal, [target, action] {
        if (target) action(target);
    });
}

QString MessageText(QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    return box ? box->text() : QString();
}

QString MessageCaption(QWidget* modal) {
    return modal ? modal->windowTitle() : QString();
}

QMessageBox::Icon MessageIcon(QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    return box ? box->icon() : QMessageBox::NoIcon;
}

void PressButton(QWidget* modal, const QString& caption) {
    // Ampersands go from both sides, so "OK" finds "&OK".
    const QString want = QString(caption).remove(QLatin1Char('&'));
    for (auto* b : modal->findChildren<QAbstractButton*>()) {
        if (b->text().remove(QLatin1Char('&')) == want && b->isVisible()) {
            b->click();
            return;
        }
    }
    ADD_FAILURE() << "no button \"" << caption.toStdString() << "\" in \""
                  << modal->windowTitle().toStdString() << "\"";
    ForceClose(modal);
}

void PressButton(QWidget* modal, QMessageBox::StandardButton button) {
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        // A box without this button and a window that is no message box both end in the failure
        // below.
        if (QAbstractButton* b = box->button(button)) {
            b->click();
            return;
        }
    }
    ADD_FAILURE() << "no such standard button in \"" << modal->windowTitle().toStdString()
                  << "\"";
    ForceClose(modal);
}

ModalDriver::Action RecordAndPress(SeenBox* seen, QMessageBox::StandardButton button) {
    // Everything is read before the press, which may end the box. The SeenBox is held by pointer
    // and must outlive the action.
    return [seen, button](QWidget* modal) {
        seen->caption = MessageCaption(modal);
        seen->text = MessageText(modal);
        seen->icon = MessageIcon(modal);
        seen->seen = true;
        PressButton(modal, button);
    };
}

void ChooseFile(QWidget* fileDialog, const std::filesystem::path& file) {
    auto* fd = qobject_cast<QFileDialog*>(fileDialog);
    if (!fd) {
        ADD_FAILURE() << "not a file dialog: " << fileDialog->windowTitle().toStdString();
        ForceClose(fileDialog);
        return;
    }
    fd->setDirectory(QString::fromStdString(file.parent_path().string()));
    // Typed into the name field, since selectFile() leaves a focused field alone.
    const QString name = QString::fromStdString(file.filename().string());
    if (auto* edit = fd->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) edit->setText(name);
    else fd->selectFile(name);
    // accept() is protected in QFileDialog; called through QDialog it still reaches the file
    // dialog's own version.
    static_cast<QDialog*>(fd)->accept();
    // A refused name leaves the dialog open, so being visible still means failure.
    if (fd->isVisible()) {
        ADD_FAILURE() << "file dialog did not take " << file;
        ForceClose(fd);
    }
}

bool WaitFor(const std::function<bool()>& predicate, int timeoutMs) {
    const qint64 end = QDateTime::currentMSecsSinceEpoch() + timeoutMs;
    // The predicate is tested before the clock, so it runs at least once even with a time-out of
    // 0.
    while (!predicate()) {
        if (QDateTime::currentMSecsSinceEpoch() > end) return false;
        QTest::qWait(5);
    }
    return true;
}

void GuiTest::TearDown() {
    for (QWidget* w : QApplication::topLevelWidgets()) w->close();
    QApplication::processEvents();
}

QStringList TabChain(QWidget* start, int presses) {
    QStringList chain;
    start->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < presses; ++i) {
        QWidget* focused = QApplication::focusWidget();
        // When the focus is lost the list ends with "(none)" and may be shorter than presses.
        if (!focused) break;
        QTest::keyClick(focused, Qt::Key_Tab);
        focused = QApplication::focusWidget();
        chain << (focused ? focused->objectName() : QStringLiteral("(none)"));
    }
    return chain;
}

QStringList Names(std::initializer_list<const char*> names) {
    QStringList list;
    for (const char* name : names) list << QString::fromLatin1(name);
    return list;
}

QString AccessKey(const QString& caption) {
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != QLatin1Char('&')) continue;
        if (caption[i + 1] == QLatin1Char('&')) {
            // Skips both characters of an escaped ampersand: "R&&D &Save" gives "S", not "&".
            ++i;
            continue;
        }
        return caption.mid(i + 1, 1).toUpper();
    }
    return QString();
}

QStringList AccessKeys(const QWidget* window) {
    QStringList keys;
    const auto add = [&keys](const QString& caption) {
        if (const QString key = AccessKey(caption); !key.isEmpty()) keys << key + QStringLiteral(": ") + caption;
    };
    // Only the bar's titles are taken, not the entries inside the menus. For buttons and labels
    // isHidden() is asked instead of isVisible(), so controls count even while their window is not
    // shown.
    for (const QMenuBar* bar : window->findChildren<QMenuBar*>())
        for (const QAction* menu : bar->actions()) add(menu->text());
    for (const QAbstractButton* button : window->findChildren<QAbstractButton*>())
        if (!button->isHidden()) add(button->text());
    for (const QLabel* label : window->findChildren<QLabel*>())
        if (label->buddy() && !label->isHidden()) add(label->text());
    return keys;
}

QStringList DuplicateAccessKeys(const QWidget* window) {
    QStringList seen, twice;
    for (const QString& entry : AccessKeys(window)) {
        const QString key = entry.left(1);
        // The first holder of a key is not listed, only later ones: three captions with "S" give
        // two entries.
        if (seen.contains(key)) twice << entry;
        seen << key;
    }
    return twice;
}

}  // namespace testsupport
