#pragma once

#include "sales/log_notes.h"
#include "shell/desk_ui.h"

#include <string>

namespace orvandel {

// What an e-mail job asks of the window system beyond the desk's message boxes.
class EmailUi : public DeskUi {
public:
    // Shows the run results dialog modally with the three counters, already padded.
    virtual void ShowResults(const std::string& examined, const std::string& emailFiles,
                             const std::string& processed) = 0;
    // Today's date in the system's short date format, as Windows-1252 bytes for the log.
    virtual std::string ShortDate() = 0;
    // The locale and pattern ShortDate writes by, noted beside the log so that its dates
    // read back after the locale has changed; empty when not known.
    virtual ShortDateStyle ShortDateFormat() { return {}; }
    // The hourglass on or off.
    virtual void SetBusy(bool busy) = 0;
};

// The hourglass for as long as it lives, also when a run ends with an error.
class BusyGuard {
public:
    explicit BusyGuard(EmailUi& ui) : ui_(ui) { ui_.SetBusy(true); }
    ~BusyGuard() { ui_.SetBusy(false); }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

private:
    EmailUi& ui_;
};

// The printer as a text device: lines one after another from the top of the page, a new
// page when one is full. Lines are Windows-1252 bytes.
class LinePrinter {
public:
    virtual ~LinePrinter() = default;
    virtual bool Open() = 0;
    virtual void PrintLine(const std::string& line) = 0;
    // Ends the print job and sends what was printed.
    virtual void Close() = 0;
};

}  // namespace orvandel
