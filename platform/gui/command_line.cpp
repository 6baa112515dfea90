#include "platform/gui/command_line.h"

#include "platform/gui/qt_text.h"
#include "platform/version.h"

#include <QCoreApplication>

#include <cstdio>
#include <string>
#include <vector>

namespace platform {
namespace {

void Print(const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

}  // namespace

std::optional<int> AnswerHelpOrVersion(QCommandLineParser& parser, int argc, char** argv,
                                       const QString& program, const QString& description) {
    QStringList args;
    for (int i = 0; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    // Most starts name no option: nothing to look at then, not even a parser's run.
    if (args.size() < 2) return std::nullopt;

    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    parser.setApplicationDescription(description);
    // Qt's own options are single-dash words ("-reverse", "-stylesheet"): read as letters
    // they would hold a "v" or an "h".
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Unknown options are Qt's or belong to a later reading; only help and version count.
    parser.parse(args);
    const bool helpAll = parser.optionNames().contains(QStringLiteral("help-all"));
    if (!parser.isSet(help) && !helpAll && !parser.isSet(version)) return std::nullopt;

    if (parser.isSet(version)) {
        Print(program + QLatin1Char(' ') + FromUtf8(KitVersion()) + QLatin1Char('\n'));
        return 0;
    }
    // The help text names the program through the application object: a core one, for the
    // moment it takes, needs no display.
    int coreArgc = 1;
    std::vector<char> first(argv[0], argv[0] + std::char_traits<char>::length(argv[0]) + 1);
    char* coreArgv[] = {first.data(), nullptr};
    const QCoreApplication core(coreArgc, coreArgv);
    // "--help-all" adds Qt's own options; the parser prints that text and ends the process.
    if (parser.isSet(QStringLiteral("help-all"))) parser.process(args);
    Print(parser.helpText());
    return 0;
}

}  // namespace platform
