#pragma once

#include "email/email_ui.h"

#include <QFontMetrics>
#include <QPainter>

class QPrinter;

namespace orvandel {

// How many characters of `text`, from its start, fit into `width` pixels; at least one.
qsizetype FittingLength(const QFontMetrics& metrics, const QString& text, int width);

// The printer as a text device: lines from the top of the page in the printer's own font,
// a new page when the next line would not fit, a line wider than the page continued on the
// next.
class QtLinePrinter : public LinePrinter {
public:
    explicit QtLinePrinter(QPrinter& printer) : printer_(printer) {}

    bool Open() override;
    void PrintLine(const std::string& line) override;
    void Close() override;

private:
    QPrinter& printer_;
    QPainter painter_;
    int y_ = 0;
    int lineSpacing_ = 0;
    int ascent_ = 0;
};

}  // namespace orvandel
