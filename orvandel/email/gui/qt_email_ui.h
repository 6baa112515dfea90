#pragma once

#include "email/email_ui.h"
#include "platform/gui/wait_cursor.h"

#include <QFontMetrics>
#include <QPainter>

#include <memory>

class QPrinter;

namespace orvandel {

class TEmailStats;

// What an e-mail job shows, through the desk's message boxes and its results dialog.
class QtEmailUi : public EmailUi {
public:
    QtEmailUi(DeskUi& desk, TEmailStats& stats) : desk_(desk), stats_(stats) {}

    void Message(const std::string& text) override;
    void ErrorBox(const std::string& text) override;
    void ShowResults(const std::string& examined, const std::string& emailFiles,
                     const std::string& processed) override;
    std::string ShortDate() override;
    ShortDateStyle ShortDateFormat() override;
    void SetBusy(bool busy) override;

private:
    DeskUi& desk_;
    TEmailStats& stats_;
    std::unique_ptr<platform::WaitCursor> busy_;
};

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
