/*
 * Hangs an event filter on a window and on the line edits beneath it, and hides a field's
 * completion popup when the field loses the focus or the window hides or closes. The guard is a
 * child of the window and is deleted with it, so nobody has to keep or free it. The search for
 * fields runs once at the start and again at each showing of the window, which is when fields made
 * later are picked up.
 */
#include "platform/gui/completion_guard.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

namespace platform {
namespace {

void HidePopup(QLineEdit* field) {
    if (QCompleter* c = field->completer())
        if (QAbstractItemView* popup = c->popup(); popup && popup->isVisible()) popup->hide();
}

class CompletionGuard : public QObject {
public:
    explicit CompletionGuard(QWidget* window) : QObject(window), window_(window) {
        window->installEventFilter(this);
        Watch();
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_) {
            // A file dialog makes its fields late; they are looked for each time it shows.
            if (event->type() == QEvent::Show) Watch();
            if (event->type() == QEvent::Hide || event->type() == QEvent::Close)
                for (QLineEdit* field : window_->findChildren<QLineEdit*>()) HidePopup(field);
        } else if (event->type() == QEvent::FocusOut) {
            // The list takes the keyboard while it shows; that is no leaving.
            if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
                if (auto* field = qobject_cast<QLineEdit*>(watched)) HidePopup(field);
        }
        // False passes the event on: the guard only watches, and fields and window still get
        // everything.
        return false;
    }

private:
    void Watch() {
        for (QLineEdit* field : window_->findChildren<QLineEdit*>()) {
            // The mark on the field keeps repeated searches from installing the filter again.
            if (field->property(kWatched).toBool()) continue;
            field->setProperty(kWatched, true);
            field->installEventFilter(this);
        }
    }

    static constexpr const char* kWatched = "platformCompletionGuard";
    QPointer<QWidget> window_;
};

}  // namespace

void GuardCompletions(QWidget* window) {
    if (window) new CompletionGuard(window);
}

}  // namespace platform
