// The floor for a Qt program's start-up: an empty dialog, which quits once it has painted.
#include <QApplication>
#include <QDialog>
#include <QTimer>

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
    dialog.show();
    return QApplication::exec();
}
