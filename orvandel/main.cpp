// The publisher's order desk.
#include "shell/gui/desk_app.h"
#include "shell/gui/desk_application.h"
#include "shell/gui/qt_desk_ui.h"

#include "platform/gui/command_line.h"

#include <QCommandLineParser>

#include <csignal>

int main(int argc, char** argv) {
    // A second copy's call to come forward (SIGUSR1) must never end a desk that is still
    // starting; once it runs, the desk answers the call.
    std::signal(SIGUSR1, SIG_IGN);
    QCommandLineParser parser;
    if (const auto answered = platform::AnswerHelpOrVersion(
            parser, argc, argv, QStringLiteral("orvandel"),
            QStringLiteral("The publisher's order desk: the product catalogue, the card keys,\n"
                           "and the e-mailed order forms imported, decoded and answered.")))
        return *answered;
    orvandel::QtDeskUi ui;
    orvandel::DeskApplication app(argc, argv, ui);
    QCoreApplication::setApplicationName(QStringLiteral("Orvandel"));
    orvandel::DeskApp desk(ui);
    return desk.Run();
}
