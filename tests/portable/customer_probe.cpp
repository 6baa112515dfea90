// Loaded into an unlocker with LD_PRELOAD, this acts as its customer, so that the portable
// and the plain unlocker can be run the same way where no test framework can be loaded.
// $CUSTOMER_PROBE says what to do once the main dialog has painted:
//   main     note "main" and the dialog's caption, then quit
//   stay     note "main" and the caption, and stay
//   order    "Unlock Later...", fill the order form, "Email Order", OK
//   install  "Unlock Now...", OK to every box (No to the run question)
// Each step is written to $CUSTOMER_PROBE_OUT as a line. It uses only Qt's widgets.
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void Note(const QString& line) {
    const char* out = std::getenv("CUSTOMER_PROBE_OUT");
    if (!out) return;
    QString text = line;
    text.replace(QLatin1Char('\n'), QLatin1String(" / "));
    if (FILE* f = std::fopen(out, "a")) {
        std::fprintf(f, "%s\n", text.toUtf8().constData());
        std::fclose(f);
    }
}

void Press(QWidget* window, const QString& text) {
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
        if (button->text() != text && button->objectName() != text) continue;
        QPointer<QPushButton> b(button);
        QTimer::singleShot(0, button, [b, text] {
            Note(QStringLiteral("press ") + text);
            if (b) b->click();
        });
        return;
    }
    Note(QStringLiteral("no button ") + text);
}

void Fill(QWidget* entry) {
    const struct { const char* field; const char* text; } typed[] = {
        {"NameTE", "Ann Example"}, {"CompanyTE", "Quay Ltd"}, {"AddressTE", "12 Harbour Road"},
        {"CityStateZipTE", "Porthaven, PH 12345"}, {"EmailTE", "ann@example.org"},
        {"DayPhoneTE", "555-0123"}, {"FaxTE", "555-0124"},
        {"CardNumberTE", "4111111111111111"}, {"ExpiresTE", "08/27"},
    };
    for (const auto& t : typed) {
        QWidget* w = entry->findChild<QWidget*>(QString::fromLatin1(t.field));
        const QString text = QString::fromLatin1(t.text);
        // Set as typed: the form takes only fields the customer changed.
        if (auto* line = qobject_cast<QLineEdit*>(w)) {
            line->setText(text);
            line->setModified(true);
        } else if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
            plain->setPlainText(text);
            plain->document()->setModified(true);
        } else {
            Note(QStringLiteral("no field ") + text);
        }
    }
    Press(entry, QStringLiteral("EmailOrderBtn"));
}

class Customer : public QObject {
public:
    explicit Customer(std::string mode) : mode_(std::move(mode)) {}

    bool eventFilter(QObject* object, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(object);
        if (!widget || !widget->isWindow()) return false;
        if (event->type() == QEvent::Paint && !started_ &&
            widget->metaObject()->className() == QByteArray("unlocker::MainDlg")) {
            started_ = true;
            Note(QStringLiteral("main ") + widget->windowTitle());
            if (mode_ == "main") QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
            else if (mode_ != "stay") Press(widget, mode_ == "order" ? QStringLiteral("Unlock &Later...") : QStringLiteral("Unlock &Now..."));
        } else if (event->type() == QEvent::Show && widget->objectName() == QLatin1String("EntryDlg")) {
            QPointer<QWidget> w(widget);
            QTimer::singleShot(0, widget, [w] { if (w) Fill(w); });
        } else if (event->type() == QEvent::Show) {
            if (auto* box = qobject_cast<QMessageBox*>(widget)) {
                Note(QStringLiteral("box ") + box->text());
                QPointer<QMessageBox> b(box);
                // Ok is no Yes: the run question is answered No.
                QTimer::singleShot(0, box, [b] { if (b) b->done(QMessageBox::Ok); });
            }
        }
        return false;
    }

private:
    std::string mode_;
    bool started_ = false;
};

void Install() {
    const char* mode = std::getenv("CUSTOMER_PROBE");
    if (!mode) return;
    auto* customer = new Customer(mode);
    customer->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(customer);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(Install)
