#include "shell/gui/window_helpers.h"

#include "shell/product_info.h"

#include "platform/gui/qt_text.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QProxyStyle>
#include <QStyle>
#include <QScreen>
#include <QWidget>

#include <algorithm>

// The icon lives in the gui library's resources, which a static library has to register.
static void InitUnlockerResources() { Q_INIT_RESOURCE(unlocker); }

namespace unlocker {
namespace {

// The application's style with a frame of two pixels for the boxes it is set on: the
// line at the outside, a pixel of the box's own background between it and the viewport.
class RoomyFrameStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        const int base = QProxyStyle::pixelMetric(metric, option, widget);
        return metric == PM_DefaultFrameWidth ? std::max(base, 2) : base;
    }
};

}  // namespace

void KeepBorderVisible(QAbstractScrollArea* box) {
    // One style for every such box of the run; it lives as long as the program.
    static QStyle* const style = new RoomyFrameStyle(QApplication::style()->name());
    box->setStyle(style);
    box->setBackgroundRole(QPalette::Base);
    box->setAutoFillBackground(true);
}

QIcon UnlockerIcon() {
    InitUnlockerResources();
    return QIcon(QStringLiteral(":/unlocker/unlocker_icon.png"));
}

void CentreWindow(QWidget* window) {
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect desktop = screen->geometry();
    const QSize size = window->frameGeometry().size();
    window->move(desktop.x() + desktop.width() / 2 - size.width() / 2,
                 desktop.y() + desktop.height() / 2 - size.height() / 2);
}

void SetUnlockCaption(QWidget* window, const TProductInfo& product) {
    window->setWindowTitle(platform::FromCp1252(UnlockCaption(product)));
}

}  // namespace unlocker
