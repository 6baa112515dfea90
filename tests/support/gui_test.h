#pragma once

#include "support/temp_home.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <ostream>
#include <initializer_list>
#include <string>

// Texts in test failures as they read.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace testsupport {

// A control found by its objectName; the test fails (and null comes back) when it is missing.
template <class T = QWidget>
T* Find(const QObject* root, const char* name) {
    T* found = root ? root->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    if (!found) ADD_FAILURE() << "no control named " << name;
    return found;
}

// Acts on the modal dialogs that come up while the code under test runs, one queued action
// per dialog, in order. A dialog that no action closes, or one that comes up with no action
// queued, is closed after the time-out and fails the test, so no test hangs on a dialog.
class ModalDriver {
public:
    using Action = std::function<void(QWidget* modal)>;

    explicit ModalDriver(int timeoutMs = 5000);
    ~ModalDriver();

    // Queue the action for the next modal dialog.
    ModalDriver& Then(Action action);

    // True when every queued action has run.
    bool Done() const { return pending_.empty(); }
    int Handled() const { return handled_; }

private:
    void Poll();
    class HideWatcher;

    int timeoutMs_;
    QTimer timer_;
    std::deque<Action> pending_;
    QPointer<QWidget> current_;   // the dialog the last action ran on
    qint64 since_ = 0;            // when current_ was acted on, or an unexpected one appeared
    QPointer<QWidget> unexpected_;
    QPointer<QWidget> base_;      // the dialog up when the driver was made
    int handled_ = 0;
    QObject* watcher_ = nullptr;  // notices when current_ is hidden, so a reused dialog counts anew
};

// Actions for message boxes.
QString MessageText(QWidget* modal);
QString MessageCaption(QWidget* modal);
QMessageBox::Icon MessageIcon(QWidget* modal);
// Presses the button with this caption (mnemonic ampersands ignored) or this standard role.
void PressButton(QWidget* modal, const QString& caption);
void PressButton(QWidget* modal, QMessageBox::StandardButton button);

// In a file dialog: goes to the file's folder, selects it and accepts, as a user would.
void ChooseFile(QWidget* fileDialog, const std::filesystem::path& file);

// What a message box showed, recorded by an action that also presses its button.
struct SeenBox {
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool seen = false;
};
ModalDriver::Action RecordAndPress(SeenBox* seen,
                                   QMessageBox::StandardButton button = QMessageBox::Ok);

// The objectName of the control that has the keyboard after each of `presses` Tab keys,
// the first Tab pressed in `start` (which is given the keyboard first).
QStringList TabChain(QWidget* start, int presses);
// Control names as a list, to compare with a TabChain.
QStringList Names(std::initializer_list<const char*> names);

// The access key of a caption: the character after a single "&", in upper case; empty when
// it has none.
QString AccessKey(const QString& caption);
// The access keys of a window's menu bar titles, buttons, check boxes and labels that lead to
// a field ("key: caption" for each), and which of them come twice.
QStringList AccessKeys(const QWidget* window);
QStringList DuplicateAccessKeys(const QWidget* window);

// Processes events until the predicate holds or the time runs out; returns the predicate.
bool WaitFor(const std::function<bool()>& predicate, int timeoutMs = 5000);

// Base fixture for widget tests: an isolated environment and no windows left behind.
class GuiTest : public IsolatedTest {
protected:
    void TearDown() override;
};

}  // namespace testsupport
