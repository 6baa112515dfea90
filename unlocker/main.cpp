// The unlocker: presents the product it carries, installs it, or takes the order.
#include "shell/gui/unlocker_app.h"

#include "payload/payload_layout.h"

#include <QApplication>
#include <QFile>

#include <cstdlib>

// Each build gives its bound on the description text.
#ifndef UNLOCKER_MAX_TEXT_SIZE
#error "UNLOCKER_MAX_TEXT_SIZE must be defined by the build"
#endif

#ifdef UNLOCKER_PORTABLE
// The portable unlocker's launcher starts this program from the runtime folder and names the
// file the customer started, which carries the payload and gives the lock. The name is
// taken out of the environment, so the product started after installing does not see it.
std::string LauncherFile() {
    const char* name = std::getenv("UNLOCKER_PORTABLE_FILE");
    std::string file = name ? name : "";
    ::unsetenv("UNLOCKER_PORTABLE_FILE");
    return file;
}
#endif

int main(int argc, char** argv) {
#ifdef UNLOCKER_PORTABLE
    std::string self = LauncherFile();
#else
    std::string self;
#endif
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Unlocker"));
    if (self.empty()) self = QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString();
    return unlocker::RunUnlocker(self, UNLOCKER_MAX_TEXT_SIZE);
}
