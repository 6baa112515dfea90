#include "about/gui/credits_box.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QTimerEvent>

#include <cstdlib>

namespace orvandel {

TCreditsBox::TCreditsBox(QWidget* parent, std::unique_ptr<CreditsRandom> random)
    : QWidget(parent), anim_(std::move(random)) {
    resize(100, 100);
    // Every pixel is ours: no background erase by the widget system between frames.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // All ten dots are placed now, in the size the control has at creation.
    anim_.SetupBalls(width(), height());
}

TCreditsBox::~TCreditsBox() {
    SetStarted(false);
}

void TCreditsBox::SetBackground(const QColor& colour) {
    if (colour == background_) return;
    background_ = colour;
    update();
}

void TCreditsBox::SetStarted(bool started) {
    if (started) {
        timer_.start(kFrameMs, this);  // replaces a timer already running
        anim_.Start(height());
    } else {
        timer_.stop();
        anim_.Stop();
    }
}

int TCreditsBox::LineHeight() const {
    return std::abs(QFontInfo(font()).pixelSize());
}

void TCreditsBox::FitBitmap() {
    // One bitmap pixel per screen pixel, so the lines stay sharp on a scaled screen.
    const qreal ratio = devicePixelRatioF();
    if (BitmapFits()) return;
    bitmap_ = QImage(size() * ratio, QImage::Format_RGB32);
    bitmap_.setDevicePixelRatio(ratio);
    bitmap_.fill(background_);
}

bool TCreditsBox::BitmapFits() const {
    return bitmap_.devicePixelRatio() == devicePixelRatioF() &&
           bitmap_.size() == size() * devicePixelRatioF();
}

void TCreditsBox::DrawFrame() {
    const int w = width();
    const int h = height();
    const int lineHeight = LineHeight();
    anim_.Step(w, h, lineHeight, static_cast<int>(credits_.size()));

    FitBitmap();
    bitmap_.fill(background_);
    if (bitmap_.isNull()) return;  // a control without area shows nothing

    QPainter p(&bitmap_);
    // Dots first, two by two pixels each, so that the text passes over them.
    const QRect inside = rect();
    for (int i = 0; i < anim_.NumberBalls(); ++i) {
        const CreditsBall& b = anim_.Balls()[static_cast<std::size_t>(i)];
        p.fillRect(QRect(b.X, b.Y, 2, 2) & inside, ballColor_);
    }

    p.setFont(font());
    p.setPen(fontColor_);
    p.setBackgroundMode(Qt::TransparentMode);
    const QFontMetrics metrics(font());
    for (int j = 0; j < credits_.size(); ++j) {
        const int top = anim_.LineTop(lineHeight, j);
        if (top >= h || top + metrics.height() <= 0) continue;  // nothing of it shows
        const QString& line = credits_[j];
        const int x = CentredLineX(w, metrics.horizontalAdvance(line));
        p.drawText(QPoint(x, top + metrics.ascent()), line);
    }
    p.end();

    // The finished frame goes to the screen in one copy.
    copyingFrame_ = true;
    repaint();
    copyingFrame_ = false;
}

void TCreditsBox::paintEvent(QPaintEvent*) {
    // A repaint while stopped shows the plain background. While running, the last frame is
    // copied again (the next tick draws a new one), so a repaint of the dialog around the
    // panel does not blank it.
    if ((!anim_.Started() && !copyingFrame_) || !BitmapFits()) {
        FitBitmap();
        bitmap_.fill(background_);
    }
    QPainter p(this);
    p.drawImage(0, 0, bitmap_);
}

void TCreditsBox::timerEvent(QTimerEvent* event) {
    if (event->timerId() == timer_.timerId()) {
        DrawFrame();
        return;
    }
    QWidget::timerEvent(event);
}

void TCreditsBox::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QWidget::mouseReleaseEvent(event);
}

void TCreditsBox::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) emit doubleClicked();
    QWidget::mouseDoubleClickEvent(event);
}

}  // namespace orvandel
