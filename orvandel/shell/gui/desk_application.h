#pragma once

#include "shell/desk_ui.h"

#include <QApplication>

namespace orvandel {

// The application object of the desk: an error that escapes a command's handler ends that
// command only and is shown in the general error box; the desk goes on running.
class DeskApplication : public QApplication {
public:
    DeskApplication(int& argc, char** argv, DeskUi& ui);
    bool notify(QObject* receiver, QEvent* event) override;

private:
    DeskUi& ui_;
};

}  // namespace orvandel
