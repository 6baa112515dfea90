// The floor for a Qt program's start-up: an empty dialog, which quits once it has painted.
// With --text it shows one line of text, so it also loads a font, as every window with a
// caption, a menu or a label must.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QTimer>

#include <cstring>

namespace {

class BareDialog : public QDialog {
protected:
    void paintEvent(QPaintEvent* event) override {
        QDialog::paintEvent(event);
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    BareDialog dialog;
    if (argc > 1 && std::strcmp(argv[1], "--text") == 0)
        new QLabel(QStringLiteral("Tessaline Orvandel"), &dialog);
    dialog.show();
    return QApplication::exec();
}
