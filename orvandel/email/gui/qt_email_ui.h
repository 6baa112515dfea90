#pragma once

#include "email/email_ui.h"
#include "platform/gui/wait_cursor.h"

#include <memory>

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

}  // namespace orvandel
