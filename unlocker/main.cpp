// The unlocker: presents the product it carries, installs it, or takes the order.
#include "shell/gui/unlocker_app.h"

#include "payload/payload_layout.h"

#include <QApplication>
#include <QFile>

// Each build gives its bound on the description text.
#ifndef UNLOCKER_MAX_TEXT_SIZE
#error "UNLOCKER_MAX_TEXT_SIZE must be defined by the build"
#endif

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Unlocker"));
    const std::string self = QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString();
    return unlocker::RunUnlocker(self, UNLOCKER_MAX_TEXT_SIZE);
}
