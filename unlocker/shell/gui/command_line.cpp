#include "shell/gui/command_line.h"

#include "platform/gui/command_line.h"

#include <QCommandLineParser>

namespace unlocker {

std::optional<int> ReadCommandLine(int argc, char** argv, CommandLine& /*options*/) {
    QCommandLineParser parser;
    return platform::AnswerHelpOrVersion(
        parser, argc, argv, QStringLiteral("unlocker"),
        QStringLiteral("Presents the product this unlocker carries, installs it, or takes the "
                       "customer's order.\nStarted without arguments it shows its window."));
}

}  // namespace unlocker
