#pragma once

#include <QLineEdit>
#include <QString>

namespace orvandel {

// The separators the desk formats and reads numbers with. The decimal separator is the
// system's until the first currency field is made, "." from then on. The thousands
// separator is the system's, except that it cannot be "." once that is the decimal
// separator (it becomes ","), and one that Windows-1252 cannot hold in a record becomes
// the no-break space.
QString DeskDecimalSeparator();
QString DeskThousandsSeparator();

// A one-line field for an amount of money. Only "0"-"9", "." and "-" can be typed (pasted
// text is not filtered); entering selects the whole text; leaving reads the amount from
// the text and shows it again by DisplayFormat.
class TCurrencyEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TCurrencyEdit(QWidget* parent = nullptr);

    long double Value() const { return value_; }
    // A different amount is stored and shown at once; an equal one changes nothing, not
    // even a text written directly.
    void SetValue(long double value);

    const QString& DisplayFormat() const { return displayFormat_; }
    void SetDisplayFormat(const QString& format);

    // Alignment is QLineEdit's (right by default).
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool on);

    // The steps of leaving the field: read the amount from the text (a beep and the old
    // amount when it does not read as a number), then show it by DisplayFormat.
    void ReadText();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void FormatText();
    void FitHeight();

    long double value_ = 0;
    QString displayFormat_;
    bool autoSize_ = true;
};

}  // namespace orvandel
