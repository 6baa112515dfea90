/*
 * Shows the order writer's boxes with Qt and hands the saved form on to the clipboard or the
 * desktop's mail program. StatusBox holds the flow together: its copy button stores the converted
 * text both on the clipboard and in copied_, which FormOnClipboard later compares, and its mail
 * button passes the URL to OpenInMailProgram. That function first asks for the desktop's handler,
 * then tries Qt, then the external opener. The handler query blocks the calling thread while it
 * waits.
 */
#include "order/gui/qt_order_ui.h"

#include "platform/gui/message_box.h"
#include "platform/gui/qt_text.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QUrl>

namespace unlocker {
namespace {

// The desktop's handler for "mailto:" links, as xdg-mime tells it; empty when none is set.
// Nothing when it cannot be asked (the desktop's own opener then decides alone).
std::optional<QString> MailHandler() {
    const QString mime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (mime.isEmpty()) return std::nullopt;
    QProcess query;
    query.start(mime, {QStringLiteral("query"), QStringLiteral("default"),
                       QStringLiteral("x-scheme-handler/mailto")});
    // Waiting also fails when the process never started. On a timeout it is killed and given a
    // second to go, so that the QProcess is not destroyed while still running. The exit code is
    // not looked at, just whether the process crashed.
    if (!query.waitForFinished(5000) || query.exitStatus() != QProcess::NormalExit) {
        query.kill();
        query.waitForFinished(1000);
        return std::nullopt;
    }
    // Trimming takes off the line end, so a reply without a handler becomes the empty string the
    // caller tests for.
    return QString::fromLocal8Bit(query.readAllStandardOutput()).trimmed();
}

}  // namespace

QString FormClipboardText(const std::string& formText) {
    QString text = platform::FromCp1252(formText);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

bool OpenInMailProgram(const QString& mailtoUrl) {
    const std::optional<QString> handler = MailHandler();
    // An empty answer means no handler is set and ends the attempt; no answer at all goes on to
    // the openers below.
    if (handler && handler->isEmpty()) return false;
    // The URL arrives percent-encoded, so it is parsed as encoded: a "%0D%0A" in the body stays an
    // escape.
    if (QDesktopServices::openUrl(QUrl::fromEncoded(mailtoUrl.toLatin1(), QUrl::StrictMode)))
        return true;
    // A platform without desktop services of its own (no window system's, or one that
    // cannot tell) still has the desktop's opener.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    // True here means the opener was started, not that a message window appeared.
    return !opener.isEmpty() && QProcess::startDetached(opener, {mailtoUrl});
}

void QtOrderUi::ErrorBox(const std::string& text) {
    platform::ShowMessageBox(nullptr, platform::FromUtf8(text), QStringLiteral("Unlocker Error"),
                             QMessageBox::Warning);
}

bool QtOrderUi::FormOnClipboard() const {
    // The first test keeps an empty clipboard from counting as a match before anything was copied.
    // Once another program replaces the text, the comparison fails.
    return !copied_.isEmpty() && QGuiApplication::clipboard()->text() == copied_;
}

void QtOrderUi::StatusBox(const std::string& text, const std::string& formText,
                          const std::string& mailtoUrl) {
    QMessageBox box(QMessageBox::Information, QStringLiteral("Unlocker Order Status"),
                    platform::FromUtf8(text), QMessageBox::Ok);
    box.setObjectName(QStringLiteral("MessageBox"));
    box.setDefaultButton(QMessageBox::Ok);
    const QString clipboardText = FormClipboardText(formText);
    QPushButton* copy = box.addButton(QStringLiteral("&Copy Form Text"), QMessageBox::ActionRole);
    copy->setObjectName(QStringLiteral("CopyFormTextBtn"));
    // Every button of a message box closes it; these two only act.
    QObject::disconnect(copy, &QAbstractButton::clicked, nullptr, nullptr);
    // Done, the keyboard is back on OK: Enter then closes the box instead of acting again.
    QAbstractButton* ok = box.button(QMessageBox::Ok);
    // With the box as context the connection ends with it; the text is captured by value, while
    // copied_ outlives the box.
    QObject::connect(copy, &QAbstractButton::clicked, &box, [this, clipboardText, ok] {
        QGuiApplication::clipboard()->setText(clipboardText);
        copied_ = clipboardText;
        ok->setFocus();
    });
    if (!mailtoUrl.empty()) {
        QPushButton* mail =
            box.addButton(QStringLiteral("&Open in Mail Program"), QMessageBox::ActionRole);
        mail->setObjectName(QStringLiteral("OpenInMailBtn"));
        // Has to stand before the connect below, since it drops every receiver of the signal.
        QObject::disconnect(mail, &QAbstractButton::clicked, nullptr, nullptr);
        const QString url = platform::FromUtf8(mailtoUrl);
        QObject::connect(mail, &QAbstractButton::clicked, &box, [&box, url, ok] {
            // Focus moves before the attempt, so it is on OK whether the mail program opens or the
            // warning is shown.
            ok->setFocus();
            if (OpenInMailProgram(url)) return;
            platform::ShowMessageBox(&box,
                                     QStringLiteral("No mail program is set up on this desktop.\n"
                                                    "Please copy the form's text and paste it "
                                                    "into an email to the address above."),
                                     QStringLiteral("Unlocker Order Status"),
                                     QMessageBox::Warning);
        });
    }
    box.adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect r = box.frameGeometry();
        r.moveCenter(screen->availableGeometry().center());
        box.move(r.topLeft());
    }
    box.exec();
}

}  // namespace unlocker
