#pragma once

#include "about/credits_animation.h"

#include <QBasicTimer>
#include <QColor>
#include <QImage>
#include <QStringList>
#include <QWidget>

#include <memory>

namespace orvandel {

// The desk's credits panel: text lines scroll slowly upwards over a plain background on
// which a few dots fly and bounce off the edges. Each frame is drawn off screen and
// reaches the screen in one copy, so nothing flickers.
class TCreditsBox : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int NumberBalls READ NumberBalls WRITE SetNumberBalls)
    Q_PROPERTY(QStringList Credits READ Credits WRITE SetCredits)
    Q_PROPERTY(QColor Background READ Background WRITE SetBackground)
    Q_PROPERTY(QColor FontColor READ FontColor WRITE SetFontColor)
    Q_PROPERTY(QColor Ballcolor READ Ballcolor WRITE SetBallcolor)
    Q_PROPERTY(bool Started READ Started WRITE SetStarted)
    Q_PROPERTY(int Increment READ Increment WRITE SetIncrement)

public:
    static constexpr int kFrameMs = 50;

    // `random` replaces the clock-seeded generator of the dots.
    explicit TCreditsBox(QWidget* parent = nullptr,
                         std::unique_ptr<CreditsRandom> random = nullptr);
    ~TCreditsBox() override;

    int NumberBalls() const { return anim_.NumberBalls(); }
    void SetNumberBalls(int value) { anim_.SetNumberBalls(value); }  // only while stopped, 0-10

    const QStringList& Credits() const { return credits_; }
    void SetCredits(const QStringList& lines) { credits_ = lines; }

    QColor Background() const { return background_; }
    void SetBackground(const QColor& colour);

    // The colour of the credit lines; their font is the control's font.
    QColor FontColor() const { return fontColor_; }
    void SetFontColor(const QColor& colour) { fontColor_ = colour; }

    QColor Ballcolor() const { return ballColor_; }
    void SetBallcolor(const QColor& colour) { ballColor_ = colour; }

    // True starts a new run: the lines begin just below the bottom edge and a frame is drawn
    // every 50 ms. False stops the frames; the last one stays on the screen.
    bool Started() const { return anim_.Started(); }
    void SetStarted(bool started);

    int Increment() const { return anim_.Increment(); }
    void SetIncrement(int value) { anim_.SetIncrement(value); }  // only 1-5, when it differs

    int ScrollY() const { return anim_.ScrollY(); }
    const CreditsAnimation& Animation() const { return anim_; }

    // One frame, as a timer tick draws it.
    void DrawFrame();
    // The off-screen bitmap the frames are drawn on.
    const QImage& Bitmap() const { return bitmap_; }

signals:
    void clicked();
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // The bitmap takes the control's size; its contents are kept only when it had it already.
    void FitBitmap();
    bool BitmapFits() const;
    int LineHeight() const;

    CreditsAnimation anim_;
    QStringList credits_;
    QColor background_ = Qt::black;
    QColor fontColor_ = Qt::white;
    QColor ballColor_ = Qt::red;
    QBasicTimer timer_;
    QImage bitmap_;
    bool copyingFrame_ = false;  // a frame just drawn is being copied to the screen
};

}  // namespace orvandel
