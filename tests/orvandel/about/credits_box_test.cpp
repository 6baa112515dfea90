#include "about/gui/credits_box.h"

#include "platform/gui/fonts.h"
#include "scripted_random.h"
#include "support/gui_test.h"

#include <QFontMetrics>
#include <QTest>

#include <memory>
#include <set>
#include <utility>

using orvandel::TCreditsBox;
using support::ScriptedRandom;
using support::WaitFor;

namespace {

const QRgb kSilver = qRgb(192, 192, 192);
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kBlue = qRgb(0, 0, 255);

// A box with the about box's colours; its dots come from the script (then zeros).
std::unique_ptr<TCreditsBox> MakeBox(std::initializer_list<int> script, QSize size) {
    auto box = std::make_unique<TCreditsBox>(nullptr, std::make_unique<ScriptedRandom>(script));
    box->resize(size);
    box->SetBackground(QColor(kSilver));
    box->SetBallcolor(QColor(kRed));
    box->SetFontColor(QColor(kBlue));
    return box;
}

using CreditsBoxTest = support::GuiTest;

}  // namespace

TEST_F(CreditsBoxTest, NewBoxHasItsDefaults) {
    TCreditsBox box;
    EXPECT_EQ(box.size(), QSize(100, 100));
    EXPECT_EQ(box.NumberBalls(), 0);
    EXPECT_TRUE(box.Credits().isEmpty());
    EXPECT_EQ(box.Background(), QColor(Qt::black));
    EXPECT_EQ(box.FontColor(), QColor(Qt::white));
    EXPECT_EQ(box.Ballcolor(), QColor(Qt::red));
    EXPECT_FALSE(box.Started());
    EXPECT_EQ(box.Increment(), 1);
    // All ten dots are placed inside the 100 x 100 of creation, 1 to 3 pixels a frame.
    for (const auto& b : box.Animation().Balls()) {
        EXPECT_TRUE(b.X >= 1 && b.X <= 100 && b.Y >= 1 && b.Y <= 100) << b.X << "," << b.Y;
        EXPECT_TRUE(std::abs(b.DX) >= 1 && std::abs(b.DX) <= 3) << b.DX;
        EXPECT_TRUE(std::abs(b.DY) >= 1 && std::abs(b.DY) <= 3) << b.DY;
    }
    // The properties are published under their names.
    EXPECT_EQ(box.property("NumberBalls").toInt(), 0);
    EXPECT_TRUE(box.setProperty("Increment", 4));
    EXPECT_EQ(box.Increment(), 4);
}

TEST_F(CreditsBoxTest, StartedRunsFramesAndStoppingKeepsTheLast) {
    auto box = MakeBox({}, QSize(193, 41));
    box->SetNumberBalls(3);
    box->SetCredits({QStringLiteral("one"), QStringLiteral("two")});
    box->show();
    box->SetStarted(true);
    EXPECT_EQ(box->ScrollY(), 42);
    ASSERT_TRUE(WaitFor([&] { return box->ScrollY() <= 39; }, 3000));

    box->SetNumberBalls(6);  // ignored while running
    EXPECT_EQ(box->NumberBalls(), 3);

    box->SetStarted(false);
    const int stoppedAt = box->ScrollY();
    const QImage last = box->Bitmap();
    QTest::qWait(3 * TCreditsBox::kFrameMs);
    EXPECT_EQ(box->ScrollY(), stoppedAt);
    EXPECT_EQ(box->Bitmap(), last) << "the last frame stays";

    box->SetStarted(true);  // a new run starts from the bottom again
    EXPECT_EQ(box->ScrollY(), 42);
    box->SetStarted(true);
    EXPECT_EQ(box->ScrollY(), 42);
}

TEST_F(CreditsBoxTest, FrameIsBackgroundAndFourPixelDots) {
    // Dot 0 at (10, 10) and dot 1 at (38, 28), both moving (+1, +1).
    auto box = MakeBox({9, 9, 0, 0, 0, 37, 27, 0, 0, 0}, QSize(40, 30));
    box->SetNumberBalls(2);
    box->DrawFrame();
    const QImage& frame = box->Bitmap();
    ASSERT_EQ(frame.size(), QSize(40, 30));
    // Dot 1 sits in the corner: only one of its pixels lies inside the bitmap.
    const std::set<std::pair<int, int>> red = {{11, 11}, {12, 11}, {11, 12}, {12, 12}, {39, 29}};
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            ASSERT_EQ(frame.pixel(x, y), red.count({x, y}) ? kRed : kSilver) << x << "," << y;
}

TEST_F(CreditsBoxTest, LineIsCentredAndDrawnOverTheDots) {
    QFont font = platform::MapFont(QStringLiteral("QuickType"), 12);
    font.setStyleStrategy(QFont::NoAntialias);  // pure text pixels, so they can be told apart
    const QString line = QStringLiteral("HHHH");
    const QSize size(193, 41);

    // 30 frames without dots bring the line's top to 42 - 30 + 3 = 15. `dotAt` is where
    // the one dot lands on the last frame.
    const auto render = [&](QPoint dotAt) {
        auto box = MakeBox({std::max(0, dotAt.x() - 2), std::max(0, dotAt.y() - 2), 0, 0, 0}, size);
        box->setFont(font);
        box->SetCredits({line});
        box->SetStarted(true);
        box->SetStarted(false);
        for (int i = 0; i < 29; ++i) box->DrawFrame();
        box->SetNumberBalls(dotAt.x() > 0 ? 1 : 0);
        box->DrawFrame();
        EXPECT_EQ(box->ScrollY(), 12);
        return box->Bitmap();
    };

    const QImage text = render(QPoint(0, 0));
    int left = size.width(), right = -1, topRow = size.height(), bottomRow = -1;
    QPoint strokeEdge(-1, -1);  // a text pixel with background to its right
    for (int y = 0; y < text.height(); ++y)
        for (int x = 0; x < text.width(); ++x) {
            if (text.pixel(x, y) != kBlue) {
                ASSERT_EQ(text.pixel(x, y), kSilver) << x << "," << y;
                continue;
            }
            left = std::min(left, x), right = std::max(right, x);
            topRow = std::min(topRow, y), bottomRow = std::max(bottomRow, y);
            if (strokeEdge.x() < 0 && x + 1 < text.width() && text.pixel(x + 1, y) == kSilver)
                strokeEdge = QPoint(x, y);
        }
    ASSERT_GE(right, 0) << "no text drawn";
    const QFontMetrics metrics(font);
    const int x = orvandel::CentredLineX(size.width(), metrics.horizontalAdvance(line));
    EXPECT_GE(left, x);
    EXPECT_LT(right, x + metrics.horizontalAdvance(line));
    EXPECT_LE(std::abs((left + right) - (size.width() - 1)), 4) << left << ".." << right;
    EXPECT_GE(topRow, 15);
    EXPECT_LT(bottomRow, 15 + metrics.height());

    // The same frame with a dot whose top left pixel falls on that stroke edge.
    ASSERT_GE(strokeEdge.x(), 0);
    const QImage over = render(strokeEdge);
    EXPECT_EQ(over.pixel(strokeEdge), kBlue) << "text over the dot";
    EXPECT_EQ(over.pixel(strokeEdge + QPoint(1, 0)), kRed) << "the dot beside the stroke";
}

TEST_F(CreditsBoxTest, RepaintWhileStoppedShowsTheBackground) {
    auto box = MakeBox({9, 9, 0, 0, 0}, QSize(40, 30));
    box->SetNumberBalls(1);
    box->show();
    box->SetStarted(true);
    box->DrawFrame();
    // While running, a repaint shows the frame.
    EXPECT_EQ(box->grab().toImage().pixel(11, 11), kRed);

    box->SetStarted(false);
    EXPECT_EQ(box->Bitmap().pixel(11, 11), kRed) << "the last frame stays until a repaint";
    const QImage shown = box->grab().toImage();  // paints the control again
    for (const QImage& image : {shown, box->Bitmap()})
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) ASSERT_EQ(image.pixel(x, y), kSilver) << x << "," << y;

    // A new colour repaints.
    box->DrawFrame();
    box->SetBackground(QColor(Qt::green));
    ASSERT_TRUE(WaitFor([&] { return box->Bitmap().pixel(11, 11) == qRgb(0, 255, 0); }));
}
