/*
 * Keeps characters outside Windows-1252 out of the order fields, by testing whether text survives
 * a round trip through that code page before the Qt base classes take it.
 */
#include "order/gui/cp1252_input.h"

#include "platform/gui/qt_text.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>

namespace unlocker {

bool FitsCp1252(const QString& text) {
    // The one converter decides: what it cannot hold does not come back unchanged.
    return platform::FromCp1252(platform::ToCp1252(text)) == text;
}

QValidator::State Cp1252Validator::validate(QString& input, int&) const {
    if (FitsCp1252(input)) return Acceptable;
    QApplication::beep();
    // Invalid makes QLineEdit drop the edit and keep its earlier text.
    return Invalid;
}

void Cp1252TextEdit::keyPressEvent(QKeyEvent* event) {
    if (!FitsCp1252(event->text())) {
        QApplication::beep();
        // Accepting the refused key keeps it from travelling on to the parent dialog.
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void Cp1252TextEdit::inputMethodEvent(QInputMethodEvent* event) {
    // Only committed text is tested; unfinished composition passes through.
    if (!FitsCp1252(event->commitString())) {
        QApplication::beep();
        event->accept();
        return;
    }
    QPlainTextEdit::inputMethodEvent(event);
}

void Cp1252TextEdit::insertFromMimeData(const QMimeData* source) {
    if (source && source->hasText() && !FitsCp1252(source->text())) {
        QApplication::beep();
        return;
    }
    QPlainTextEdit::insertFromMimeData(source);
}

}  // namespace unlocker
