/*
 * Shows an e-mail job's messages, counters and dates through the Qt desk. While busy_ holds a wait
 * cursor, Message and ErrorBox put the normal one back for as long as their box call lasts. Dates
 * and date formats go out in Windows-1252, the locale's name in UTF-8.
 */
#include "email/gui/qt_email_ui.h"

#include "email/gui/email_stats.h"
#include "platform/gui/qt_text.h"

#include <QDate>
#include <QLocale>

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
    // Repeated calls with true keep the one cursor, so a single false ends it however many came
    // before.
    if (busy && !busy_) busy_ = std::make_unique<platform::WaitCursor>();
    if (!busy) busy_.reset();
}

}  // namespace orvandel
