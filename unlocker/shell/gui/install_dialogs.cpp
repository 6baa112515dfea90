/*
 * Asks the installer's questions in Qt boxes and keeps the progress window alive while the
 * installation occupies the thread. The installer calls OpenProgress, then ShowProgress again and
 * again, and CloseProgress at the end. There is no second thread: the window is painted and its
 * Cancel noticed only when these calls pump events. InputOnlyFor guards that pumping, so that a
 * click on the main dialog cannot start something else halfway through.
 */
#include "shell/gui/install_dialogs.h"

#include "shell/gui/prog_dlg.h"

#include "platform/gui/message_box.h"
#include "platform/gui/qt_text.h"
#include "platform/gui/wait_cursor.h"

#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

namespace unlocker {
namespace {

// The switch has no default, so a compiler can warn when a new BoxIcon has no case. A value
// outside the enumeration gets no icon.
QMessageBox::Icon ToQt(BoxIcon icon) {
    switch (icon) {
    case BoxIcon::Information: return QMessageBox::Information;
    case BoxIcon::Exclamation: return QMessageBox::Warning;
    case BoxIcon::Question: return QMessageBox::Question;
    case BoxIcon::Stop: return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

// Drops the customer's input to every window but one, and every request to close one, while
// it lives: the installation pumps events for the progress window's sake, and nothing else
// may act in the middle of it.
class InputOnlyFor : public QObject {
public:
    // A filter on the application object sees events before their receivers do. The class stands
    // outside the unnamed namespace because the header declares it for the unique_ptr.
    explicit InputOnlyFor(QWidget* window) : window_(window) { qApp->installEventFilter(this); }
    ~InputOnlyFor() override { qApp->removeEventFilter(this); }

protected:
    // Returning true drops the event. Paint, timer and other events pass, or the progress window
    // could not redraw.
    bool eventFilter(QObject* receiver, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress: case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick: case QEvent::KeyPress: case QEvent::KeyRelease:
        case QEvent::ShortcutOverride: case QEvent::Shortcut: case QEvent::Wheel:
        case QEvent::Close: {
            auto* widget = qobject_cast<QWidget*>(receiver);
            // Receivers that are no widgets, such as the native window behind a dialog, are let
            // through. The widget receives its own event afterwards, and that one is judged here.
            if (!widget) return false;
            // Comparing top-level windows lets the children of the progress window, its Cancel
            // button among them, take input. Once that window is gone, input to every widget is
            // dropped until the guard goes too.
            return !window_ || widget->window() != window_.data();
        }
        default:
            return false;
        }
    }

private:
    // A QPointer becomes null when the window is deleted, so the filter never compares with a
    // dangling address.
    QPointer<QWidget> window_;
};

namespace {

// Repaints the progress window this often while files are written.
constexpr qint64 kPaintIntervalMs = 50;

}  // namespace

// Neither the owner nor the product is copied; both must outlive this object.
InstallDialogs::InstallDialogs(QWidget* owner, const TProductInfo& product)
    : owner_(owner), product_(product) {}

// An installation that returns early still loses its progress window and input guard here.
InstallDialogs::~InstallDialogs() { CloseProgress(); }

void InstallDialogs::Message(const std::string& text, const std::string& caption, BoxIcon icon,
                             bool owned) {
    // The caller may have set a wait cursor; this gives the customer a normal one for as long as
    // the box is up.
    platform::NormalCursor arrow;
    platform::ShowMessageBox(owned ? owner_ : nullptr, platform::FromUtf8(text),
                             platform::FromUtf8(caption), ToQt(icon));
}

bool InstallDialogs::OfferRemove(const std::string& text, const std::string& caption) {
    platform::NormalCursor arrow;
    QMessageBox box(QMessageBox::Information, platform::FromUtf8(caption), platform::FromUtf8(text),
                    QMessageBox::Ok, owner_);
    box.setObjectName(QStringLiteral("MessageBox"));
    QPushButton* remove = box.addButton(QStringLiteral("&Remove"), QMessageBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("RemoveBtn"));
    // Enter presses OK, so a removal takes a deliberate choice. Closing the box in any other way
    // also counts as no.
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
    return box.clickedButton() == remove;
}

// No is the default button, so pressing Enter keeps the customer's files.
bool InstallDialogs::AskReplace(const std::string& text, const std::string& caption) {
    platform::NormalCursor arrow;
    return platform::ShowMessageBox(owner_, platform::FromUtf8(text), platform::FromUtf8(caption),
                                    QMessageBox::Question, QMessageBox::Yes | QMessageBox::No,
                                    QMessageBox::No) == QMessageBox::Yes;
}

// Here Yes is the default, unlike in AskReplace.
bool InstallDialogs::AskYesNo(const std::string& text, const std::string& caption) {
    platform::NormalCursor arrow;
    return platform::ShowMessageBox(owner_, platform::FromUtf8(text), platform::FromUtf8(caption),
                                    QMessageBox::Question, QMessageBox::Yes | QMessageBox::No,
                                    QMessageBox::Yes) == QMessageBox::Yes;
}

std::optional<std::filesystem::path> InstallDialogs::ChooseFolder(const std::string& title) {
    platform::NormalCursor arrow;
    QFileDialog dialog(owner_, platform::FromUtf8(title));
    dialog.setObjectName(QStringLiteral("ChooseFolderDialog"));
    // A folder, not a file: the product goes into it (and the chooser can make a new one).
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setDirectory(QDir::home());
    // Never larger than the screen, where a window manager may not stack it over its owner.
    if (QScreen* screen = owner_ ? owner_->screen() : QGuiApplication::primaryScreen()) {
        // On a free area of 1920 by 1080 the dialog gets at most 1440 by 810.
        const QRect room = screen->availableGeometry();
        dialog.resize(dialog.sizeHint().boundedTo(room.size() * 3 / 4));
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return std::filesystem::path(QFile::encodeName(dialog.selectedFiles().first()).toStdString());
}

void InstallDialogs::OpenProgress() {
    // A window left from an earlier call is removed first, so there is never more than one window
    // or guard.
    CloseProgress();
    progress_ = new ProgDlg(product_, owner_);
    // Only the progress window takes input while files are written: its Cancel.
    inputGuard_ = std::make_unique<InputOnlyFor>(progress_.data());
    progress_->show();
    sincePaint_.start();
    // The installer does not return to the event loop, so the new window needs this call to appear
    // before the first file is written.
    QApplication::processEvents();
}

void InstallDialogs::ShowProgress(std::uint64_t written, std::uint64_t total) {
    // Calls less than 50 ms after the last paint do nothing, which keeps repainting from slowing
    // the copying. The last call may be skipped as well, so the bar need not reach its end.
    if (!progress_ || sincePaint_.elapsed() < kPaintIntervalMs) return;
    progress_->SetProgress(written, total);
    // This is also where a click on Cancel is delivered. Cancelled() only reads what it left
    // behind.
    QApplication::processEvents();
    sincePaint_.restart();
}

bool InstallDialogs::Cancelled() { return progress_ && progress_->CancelPressed(); }

void InstallDialogs::CloseProgress() {
    // The guard goes before the early return, so input comes back even when the window has already
    // been destroyed.
    inputGuard_.reset();
    if (!progress_) return;
    // Deleting the window sets the QPointer to null, which makes a second call harmless.
    delete progress_.data();
}

}  // namespace unlocker
