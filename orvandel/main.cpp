// The publisher's order desk.
#include "shell/gui/desk_app.h"
#include "shell/gui/desk_application.h"
#include "shell/gui/qt_desk_ui.h"

int main(int argc, char** argv) {
    orvandel::QtDeskUi ui;
    orvandel::DeskApplication app(argc, argv, ui);
    QCoreApplication::setApplicationName(QStringLiteral("Orvandel"));
    // Made last and so destroyed first, while the application and the `ui` it was given still
    // exist.
    orvandel::DeskApp desk(ui);
    return desk.Run();
}
