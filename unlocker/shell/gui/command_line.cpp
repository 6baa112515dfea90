/*
 * Turns argv into CommandLine options before a window exists, or answers the command line on the
 * spot. ReadCommandLine declares the options, lets the help and version requests be answered,
 * parses the rest, copies what was set into `options` and only then checks that the combination
 * makes sense. Anything it cannot take goes through Refuse, which prints the reason and gives
 * kExitUsage. An empty result tells the caller to go on.
 */
#include "shell/gui/command_line.h"

#include "platform/gui/command_line.h"

#include <QCommandLineParser>
#include <QFile>

#include <cstdio>

namespace unlocker {
namespace {

// Returns the status as well as printing, so a check can refuse in a single return statement. The
// text is converted to the terminal's local encoding.
int Refuse(const QString& why) {
    const QByteArray text = (QStringLiteral("unlocker: ") + why + QLatin1Char('\n')).toLocal8Bit();
    std::fwrite(text.constData(), 1, std::size_t(text.size()), stderr);
    return kExitUsage;
}

}  // namespace

std::optional<int> ReadCommandLine(int argc, char** argv, CommandLine& options) {
    QCommandLineParser parser;
    const QCommandLineOption list(QStringLiteral("list"),
                                  QStringLiteral("Prints the product's fields and items."));
    const QCommandLineOption check(QStringLiteral("check"),
                                   QStringLiteral("Reads the whole product and verifies its checksum; "
                                                  "exit status 0 when it is whole, 1 when not."));
    const QCommandLineOption target(QStringLiteral("target"),
                                    QStringLiteral("Installs into DIR instead of the unlocker's folder."),
                                    QStringLiteral("DIR"));
    const QCommandLineOption quiet(QStringLiteral("quiet"),
                                   QStringLiteral("Installs without windows and prints one line; exit "
                                                  "status 0 when installed, 1 when not, 3 when it was "
                                                  "installed already."));
    const QCommandLineOption replace(QStringLiteral("replace"),
                                     QStringLiteral("With --quiet: replaces files that stand at the "
                                                    "product's names (without it, nothing is replaced "
                                                    "and nothing installed)."));
    const QCommandLineOption uninstall(QStringLiteral("uninstall"),
                                       QStringLiteral("Removes what the installation made, keeping "
                                                      "files changed since."));
    parser.addOptions({list, check, target, quiet, replace, uninstall});
    if (const auto answered = platform::AnswerHelpOrVersion(
            parser, argc, argv, QStringLiteral("unlocker"),
            QStringLiteral("Presents the product this unlocker carries, installs it, or takes the "
                           "customer's order.\nStarted without arguments it shows its window.")))
        return answered;
    // With the program name alone there is nothing to parse, and `options` keeps its defaults: the
    // windows are shown.
    if (argc < 2) return std::nullopt;

    QStringList args;
    // The loop starts at 0 because QCommandLineParser::parse takes the first entry as the
    // program's name and skips it.
    for (int i = 0; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    // parse() reports an error by its result, where process() would end the program itself. The
    // options are copied even after an error, since the checks below need WithoutWindows() to
    // decide whether an unknown option matters.
    const bool parsed = parser.parse(args);
    options.list = parser.isSet(list);
    options.check = parser.isSet(check);
    options.quiet = parser.isSet(quiet);
    options.replace = parser.isSet(replace);
    options.uninstall = parser.isSet(uninstall);
    // encodeName gives the bytes the file system uses for the name, so a folder with accented
    // letters is found.
    if (parser.isSet(target))
        options.target = std::filesystem::path(QFile::encodeName(parser.value(target)).toStdString());
    // With windows, options of Qt's own (-platform, -style) belong to Qt; without, every
    // option must be the unlocker's.
    if (!parsed && parser.unknownOptionNames().isEmpty()) return Refuse(parser.errorText());
    // `--quiet --foo` is refused with status 2, while `--foo` alone goes on to the windows.
    if (options.WithoutWindows() && !parser.unknownOptionNames().isEmpty())
        return Refuse(QStringLiteral("unknown option: ") + parser.unknownOptionNames().first());
    // Stray arguments are tolerated with windows for the same reason: in `-style fusion` this
    // parser sees "fusion" as a positional argument.
    if (!parser.positionalArguments().isEmpty() && options.WithoutWindows())
        return Refuse(QStringLiteral("unexpected argument: ") + parser.positionalArguments().first());
    // The test is for --quiet itself, so `--list --replace` is refused as well.
    if (options.replace && !options.quiet) return Refuse(QStringLiteral("--replace goes with --quiet"));
    if (options.target) {
        std::error_code ec;
        // With the error code the call does not throw. A folder that cannot be examined is refused
        // like one that does not exist, before anything is installed.
        if (!std::filesystem::is_directory(*options.target, ec))
            return Refuse(parser.value(target) + QStringLiteral(": no such folder"));
    }
    return std::nullopt;
}

}  // namespace unlocker
