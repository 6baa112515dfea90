// Loaded into a real program with LD_PRELOAD, this watches its widgets and acts as a person
// would, writing the monotonic time of each step to $BENCH_PROBE_OUT ("event ns detail").
//   BENCH_PROBE=window  at the first paint of a window: "window", then the program quits.
//   BENCH_PROBE=unlock  once the window with "Unlock Now" has painted: "click" and the press;
//                       when a message box shows: "box" with its text, and OK.
//   BENCH_PROBE=table   at the first paint of a table's cells: "window", then the program
//                       quits.
//   BENCH_PROBE=products once the first window has painted and the work it posted is done:
//                       "click" and its "Products" menu item; then as "table" for a table
//                       in another window.
// It uses only Qt's widget library, which the programs load anyway.
#include <QAbstractItemView>
#include <QAction>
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

// Whether `widget` is the area where an item view paints its cells.
bool IsCellArea(const QWidget* widget) {
    const auto* view = qobject_cast<const QAbstractItemView*>(widget->parentWidget());
    return view && view->viewport() == widget;
}

class Probe : public QObject {
public:
    enum class Mode { Window, Unlock, Table, Products };
    explicit Probe(Mode mode) : unlock_(mode == Mode::Unlock), mode_(mode) {}

    bool eventFilter(QObject* object, QEvent* event) override {
        if ((mode_ == Mode::Table || mode_ == Mode::Products) && event->type() == QEvent::Paint)
            return TablePainted(qobject_cast<QWidget*>(object));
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

    bool TablePainted(QWidget* widget) {
        if (!widget || done_) return false;
        if (mode_ == Mode::Products && !acted_ && widget->isWindow()) {
            acted_ = true;
            first_ = widget;
            // As a person would, once the program has done what it does after its window
            // has come up: a zero timer fires when the events posted meanwhile are done.
            QTimer::singleShot(0, widget, [widget] {
                QTimer::singleShot(0, widget, [widget] {
                    for (QAction* item : widget->findChildren<QAction*>(QStringLiteral("Products"))) {
                        Note("click");
                        item->trigger();
                        return;
                    }
                });
            });
            return false;
        }
        if (!IsCellArea(widget) || (mode_ == Mode::Products && widget->window() == first_)) return false;
        done_ = true;
        Note("window", widget->window()->objectName());
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        return false;
    }

    bool unlock_;
    Mode mode_;
    QWidget* first_ = nullptr;
    bool done_ = false;
    bool acted_ = false;
    bool answered_ = false;
};

void Install() {
    const char* mode = std::getenv("BENCH_PROBE");
    if (!mode) return;
    const std::string m(mode);
    auto* probe = new Probe(m == "unlock"     ? Probe::Mode::Unlock
                            : m == "table"    ? Probe::Mode::Table
                            : m == "products" ? Probe::Mode::Products
                                              : Probe::Mode::Window);
    probe->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(probe);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(Install)
