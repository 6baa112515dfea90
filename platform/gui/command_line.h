#pragma once

#include <QCommandLineParser>

#include <optional>

namespace platform {

// A window program's own command line, looked at before its QApplication exists, so that
// `--help` and `--version` answer on standard output with no display at all. `parser`
// holds the program's options; the help and version options are added here. Returns the
// exit code when the command line has been answered, nothing when the program goes on.
// Anything else (Qt's own options among it) is left for the program and Qt to read.
std::optional<int> AnswerHelpOrVersion(QCommandLineParser& parser, int argc, char** argv,
                                       const QString& program, const QString& description);

}  // namespace platform
