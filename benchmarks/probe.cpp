// Loaded into a real program with LD_PRELOAD, this watches its widgets and acts as a person
// would, writing the monotonic time of each step to $BENCH_PROBE_OUT ("event ns detail").
//   BENCH_PROBE=window  at the first paint of a window: "window", then the program quits.
//   BENCH_PROBE=unlock  once the window with "Unlock Now" has painted: "click" and the press;
//                       when a message box shows: "box" with its text, and OK.
// It uses only Qt's widget library, which the programs load anyway.
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

void Note(const char* event, const QString& detail = {}) {
    const char* out = std::getenv("BENCH_PROBE_OUT");
    if (!out) return;
    timespec t {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    QString text = detail;
    text.replace(QLatin1Char('\n'), QLatin1String(" / "));
    if (FILE* f = std::fopen(out, "a")) {
        std::fprintf(f, "%s %lld %s\n", event, static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec,
                     text.toUtf8().constData());
        std::fclose(f);
    }
}

class Probe : public QObject {
public:
    explicit Probe(bool unlock) : unlock_(unlock) {}

    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Paint && !acted_) {
            auto* window = qobject_cast<QWidget*>(object);
            if (window && window->isWindow()) Painted(window);
        } else if (event->type() == QEvent::Show && unlock_ && acted_ && !answered_) {
            if (auto* box = qobject_cast<QMessageBox*>(object)) {
                answered_ = true;
                Note("box", box->text());
                QPointer<QMessageBox> b(box);
                QTimer::singleShot(0, box, [b] { if (b) b->done(QMessageBox::Ok); });
            }
        }
        return false;
    }

private:
    void Painted(QWidget* window) {
        if (!unlock_) {
            acted_ = true;
            Note("window", QString::fromLatin1(window->metaObject()->className()));
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
            return;
        }
        for (QPushButton* button : window->findChildren<QPushButton*>()) {
            if (button->text() != QStringLiteral("Unlock &Now...")) continue;
            acted_ = true;
            QPointer<QPushButton> b(button);
            QTimer::singleShot(0, button, [b] {
                Note("click");
                if (b) b->click();
            });
            return;
        }
    }

    bool unlock_;
    bool acted_ = false;
    bool answered_ = false;
};

void Install() {
    const char* mode = std::getenv("BENCH_PROBE");
    if (!mode) return;
    auto* probe = new Probe(std::string(mode) == "unlock");
    probe->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(probe);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(Install)
