#include "order/gui/qt_order_ui.h"

#include "platform/gui/message_box.h"
#include "platform/gui/qt_text.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

namespace unlocker {

QString FormClipboardText(const std::string& formText) {
    QString text = platform::FromCp1252(formText);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

void QtOrderUi::ErrorBox(const std::string& text) {
    platform::ShowMessageBox(nullptr, platform::FromUtf8(text), QStringLiteral("Unlocker Error"),
                             QMessageBox::Warning);
}

void QtOrderUi::StatusBox(const std::string& text, const std::string& formText) {
    QMessageBox box(QMessageBox::Information, QStringLiteral("Unlocker Order Status"),
                    platform::FromUtf8(text), QMessageBox::Ok);
    box.setObjectName(QStringLiteral("MessageBox"));
    box.setDefaultButton(QMessageBox::Ok);
    QPushButton* copy = box.addButton(QStringLiteral("&Copy Form Text"), QMessageBox::ActionRole);
    copy->setObjectName(QStringLiteral("CopyFormTextBtn"));
    // Every button of a message box closes it; this one only copies.
    QObject::disconnect(copy, &QAbstractButton::clicked, nullptr, nullptr);
    const QString clipboardText = FormClipboardText(formText);
    QObject::connect(copy, &QAbstractButton::clicked, &box,
                     [clipboardText] { QGuiApplication::clipboard()->setText(clipboardText); });
    box.adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect r = box.frameGeometry();
        r.moveCenter(screen->availableGeometry().center());
        box.move(r.topLeft());
    }
    box.exec();
}

}  // namespace unlocker
