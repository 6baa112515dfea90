// The unlocker: presents the product it carries, installs it, or takes the order.
#include "shell/gui/command_line.h"
#include "shell/gui/unlocker_app.h"

#include "payload/payload_layout.h"

#include <QApplication>
#include <QFile>

#include <filesystem>
#include <iostream>

// Each build gives its bound on the description text.
#ifndef UNLOCKER_MAX_TEXT_SIZE
#error "UNLOCKER_MAX_TEXT_SIZE must be defined by the build"
#endif

int main(int argc, char** argv) {
    unlocker::CommandLine options;
    if (const auto answered = unlocker::ReadCommandLine(argc, argv, options)) return *answered;
    if (options.WithoutWindows()) {
        std::error_code ec;
        const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
        return unlocker::RunWithoutWindows(self.string(), UNLOCKER_MAX_TEXT_SIZE, options, std::cout,
                                           std::cerr);
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Unlocker"));
    const std::string self = QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString();
    return unlocker::RunUnlocker(self, UNLOCKER_MAX_TEXT_SIZE, options.target.value_or(std::filesystem::path()));
}
