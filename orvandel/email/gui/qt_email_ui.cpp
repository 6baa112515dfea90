#include "email/gui/qt_email_ui.h"

#include "email/gui/email_stats.h"
#include "platform/gui/qt_text.h"

#include <QDate>
#include <QLocale>
#include <QPrinter>

#include <algorithm>

namespace orvandel {
void QtEmailUi::Message(const std::string& text) {
    platform::NormalCursor normal(busy_ != nullptr);
    desk_.Message(text);
}

void QtEmailUi::ErrorBox(const std::string& text) {
    platform::NormalCursor normal(busy_ != nullptr);
    desk_.ErrorBox(text);
}

void QtEmailUi::ShowResults(const std::string& examined, const std::string& emailFiles,
                            const std::string& processed) {
    stats_.ShowCounters(platform::FromUtf8(examined), platform::FromUtf8(emailFiles),
                        platform::FromUtf8(processed));
}

std::string QtEmailUi::ShortDate() {
    const QLocale locale = QLocale::system();
    return platform::ToCp1252(locale.toString(QDate::currentDate(), QLocale::ShortFormat));
}

ShortDateStyle QtEmailUi::ShortDateFormat() {
    const QLocale locale = QLocale::system();
    return {platform::ToUtf8(locale.name()), platform::ToCp1252(locale.dateFormat(QLocale::ShortFormat))};
}

void QtEmailUi::SetBusy(bool busy) {
    if (busy && !busy_) busy_ = std::make_unique<platform::WaitCursor>();
    if (!busy) busy_.reset();
}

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
