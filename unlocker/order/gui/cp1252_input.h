#pragma once

#include <QPlainTextEdit>
#include <QValidator>

namespace unlocker {

// True when Windows-1252 holds every character of the text, so it reaches the order form
// exactly as the customer sees it.
bool FitsCp1252(const QString& text);

// For a one-line order field: an edit (typed, pasted or dropped) that would bring in a
// character Windows-1252 cannot hold is refused with a beep.
class Cp1252Validator : public QValidator {
    Q_OBJECT

public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};

// The address box, a text of several lines, with the same rule as the one-line fields.
class Cp1252TextEdit : public QPlainTextEdit {
    Q_OBJECT

public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
};

}  // namespace unlocker
