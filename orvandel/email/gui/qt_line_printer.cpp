#include "email/gui/qt_line_printer.h"

#include "platform/gui/qt_text.h"

#include <QPrinter>

#include <algorithm>

namespace orvandel {

bool QtLinePrinter::Open() {
    if (!painter_.begin(&printer_)) return false;
    const QFontMetrics metrics(painter_.font(), &printer_);
    lineSpacing_ = metrics.lineSpacing();
    ascent_ = metrics.ascent();
    y_ = 0;
    return true;
}

void QtLinePrinter::PrintLine(const std::string& line) {
    // A line wider than the page goes on at the start of the next line, cut at the first
    // character that no longer fits: nothing is lost off the edge, nothing is added.
    const QFontMetrics metrics(painter_.font(), &printer_);
    QString rest = platform::FromCp1252(line);
    do {
        const qsizetype fits = FittingLength(metrics, rest, printer_.width());
        if (y_ > 0 && y_ + lineSpacing_ > printer_.height()) {
            printer_.newPage();
            y_ = 0;
        }
        painter_.drawText(0, y_ + ascent_, rest.left(fits));
        y_ += lineSpacing_;
        rest.remove(0, fits);
    } while (!rest.isEmpty());
}

qsizetype FittingLength(const QFontMetrics& metrics, const QString& text, int width) {
    if (metrics.horizontalAdvance(text) <= width) return text.size();
    // The longest start that fits, found by halving: a line is measured a few times, not
    // once per character.
    qsizetype low = 0, high = text.size();
    while (low + 1 < high) {
        const qsizetype mid = (low + high) / 2;
        if (metrics.horizontalAdvance(text.left(mid)) <= width) low = mid;
        else high = mid;
    }
    // At least one character a line, and a surrogate pair kept whole.
    qsizetype fits = std::max<qsizetype>(low, 1);
    if (fits < text.size() && text[fits - 1].isHighSurrogate()) fits = fits > 1 ? fits - 1 : fits + 1;
    return fits;
}

void QtLinePrinter::Close() {
    painter_.end();
}

}  // namespace orvandel
