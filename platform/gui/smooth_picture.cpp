/*
 * Keeps a label's pixmap matched to its size in device pixels. An event filter refits the picture
 * on show, resize and screen change, scaling from the untouched original so that repeated resizes
 * add no blur. The label owns the filter and deletes it with itself.
 */
#include "platform/gui/smooth_picture.h"

#include <QEvent>
#include <QLabel>
#include <QPixmap>

namespace platform {
namespace {

class SmoothPicture : public QObject {
public:
    SmoothPicture(QLabel* label, const QPixmap& picture) : QObject(label), label_(label), picture_(picture) {
        label->installEventFilter(this);
        Fit();
    }

    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Resize:
        case QEvent::ScreenChangeInternal:
            Fit();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void Fit() {
        const qreal ratio = label_->devicePixelRatioF();
        // A label of 100 by 50 at ratio 1.5 needs 150 by 75 pixels; the ratio set on the copy
        // shows it at 100 by 50.
        const QSize pixels = label_->size() * ratio;
        if (pixels.isEmpty() || picture_.isNull()) return;
        if (shown_ == pixels && shownRatio_ == ratio) return;
        QPixmap scaled = picture_.size() == pixels
                             ? picture_
                             : picture_.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        scaled.setDevicePixelRatio(ratio);
        // Recorded before setPixmap, so an event that call sets off finds nothing left to do.
        shown_ = pixels;
        shownRatio_ = ratio;
        label_->setPixmap(scaled);
    }

    QLabel* label_;
    QPixmap picture_;
    QSize shown_;
    qreal shownRatio_ = 0;
};

}  // namespace

void ShowSmoothPicture(QLabel* label, const QPixmap& picture) {
    if (label) new SmoothPicture(label, picture);
}

}  // namespace platform
