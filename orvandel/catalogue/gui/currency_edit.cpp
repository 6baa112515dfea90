#include "catalogue/gui/currency_edit.h"

#include "catalogue/display_format.h"
#include "platform/gui/qt_text.h"

#include <QApplication>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLocale>

namespace orvandel {
namespace {

bool g_dotDecimal = false;  // set for good by the first currency field

constexpr int kMaxFormat = 255;

bool Typable(QChar c) {
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') ||
           c == QLatin1Char('-');
}

// Text that arrives as typed characters, not as an editing key or a shortcut.
bool IsTypedText(const QKeyEvent* event) {
    if (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) return false;
    const QString text = event->text();
    if (text.isEmpty()) return false;
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) return false;
    return true;
}

}  // namespace

QString DeskDecimalSeparator() {
    return g_dotDecimal ? QStringLiteral(".") : QLocale::system().decimalPoint();
}

QString DeskThousandsSeparator() {
    QString sep = QLocale::system().groupSeparator();
    // "1.234.50" could not be read back, so "." never groups when it marks the decimals.
    if (sep == DeskDecimalSeparator()) return QStringLiteral(",");
    // Records hold Windows-1252; a narrow no-break space and the like would turn into "?".
    if (!sep.isEmpty() && sep != QStringLiteral("?") && platform::ToCp1252(sep) == "?")
        return QString(QChar(0x00A0));
    return sep;
}

TCurrencyEdit::TCurrencyEdit(QWidget* parent)
    : QLineEdit(parent), displayFormat_(QStringLiteral("$0000.00;")) {
    g_dotDecimal = true;
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    resize(121, 25);
    FormatText();
}

void TCurrencyEdit::SetValue(long double value) {
    if (value == value_) return;
    value_ = value;
    FormatText();
}

void TCurrencyEdit::SetDisplayFormat(const QString& format) {
    const QString cut = format.left(kMaxFormat);
    if (cut == displayFormat_) return;
    displayFormat_ = cut;
    FormatText();
}

void TCurrencyEdit::SetAutoSize(bool on) {
    autoSize_ = on;
    if (autoSize_) FitHeight();
}

void TCurrencyEdit::ReadText() {
    long double amount = value_;
    if (ReadAmount(platform::ToUtf8(text()), amount)) value_ = amount;
    else QApplication::beep();
    FormatText();
}

void TCurrencyEdit::FormatText() {
    setText(platform::FromUtf8(FormatFloat(platform::ToUtf8(displayFormat_), value_,
                                           platform::ToUtf8(DeskThousandsSeparator()),
                                           platform::ToUtf8(DeskDecimalSeparator()))));
}

void TCurrencyEdit::FitHeight() {
    // The height of the text plus the frame, as one-line fields size themselves.
    resize(width(), fontMetrics().height() + 9);
}

void TCurrencyEdit::keyPressEvent(QKeyEvent* event) {
    if (IsTypedText(event)) {
        for (QChar c : event->text()) {
            if (!Typable(c)) {
                event->accept();  // discarded before it reaches the field
                return;
            }
        }
    }
    // Enter is not taken: it goes on to the dialog, which is about to read the amount.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !isReadOnly())
        ReadText();
    QLineEdit::keyPressEvent(event);
}

void TCurrencyEdit::inputMethodEvent(QInputMethodEvent* event) {
    QString kept;
    for (QChar c : event->commitString())
        if (Typable(c)) kept += c;
    if (kept == event->commitString()) {
        QLineEdit::inputMethodEvent(event);
        return;
    }
    QInputMethodEvent filtered(event->preeditString(), event->attributes());
    filtered.setCommitString(kept, event->replacementStart(), event->replacementLength());
    QLineEdit::inputMethodEvent(&filtered);
}

void TCurrencyEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    selectAll();
}

void TCurrencyEdit::focusOutEvent(QFocusEvent* event) {
    // Opening a menu or switching to another program does not leave the field. A read-only
    // field was not changed, so its text stands as it was written.
    const bool left = event->reason() != Qt::PopupFocusReason &&
                      event->reason() != Qt::ActiveWindowFocusReason;
    if (left && !isReadOnly()) ReadText();
    QLineEdit::focusOutEvent(event);
}

void TCurrencyEdit::changeEvent(QEvent* event) {
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange && autoSize_) FitHeight();
}

}  // namespace orvandel
