#include "about/credits_animation.h"

#include "scripted_random.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using orvandel::CentredLineX;
using orvandel::CreditsAnimation;
using orvandel::CreditsBall;
using support::ScriptedRandom;

namespace {

std::unique_ptr<ScriptedRandom> Script(std::initializer_list<int> values,
                                       std::vector<int>* asked = nullptr) {
    return std::make_unique<ScriptedRandom>(values, asked);
}

}  // namespace

TEST(CreditsAnimation, DotsAreSetUpInTheirQuadrants) {
    // Per dot: R(W), R(H), the quadrant R(4), then the sizes of DX and DY, R(3) each.
    std::vector<int> asked;
    CreditsAnimation a(Script({9, 19, 0, 0, 2,   // dot 0: right and down
                               0, 0, 1, 1, 0,    // dot 1: left and down
                               49, 29, 2, 2, 1,  // dot 2: right and up
                               5, 6, 3, 0, 0},   // dot 3: left and up
                              &asked));
    a.SetupBalls(50, 30);
    const CreditsBall expected[] = {
        {10, 20, 1, 3}, {1, 1, -2, 1}, {50, 30, 3, -2}, {6, 7, -1, -1},
    };
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(a.Balls()[i], expected[i]) << "dot " << i;
    ASSERT_EQ(asked.size(), 50u) << "five draws for each of the ten dots";
    const std::vector<int> firstDot(asked.begin(), asked.begin() + 5);
    EXPECT_EQ(firstDot, (std::vector<int>{50, 30, 4, 3, 3}));
}

TEST(CreditsAnimation, PropertyRulesKeepTheOldValue) {
    struct Case { const char* what; int value; bool running; bool taken; int numberBalls; };
    const Case numberBalls[] = {
        {"too many", 11, false, false, 5}, {"negative", -1, false, false, 5},
        {"none", 0, false, true, 0},       {"ten", 10, false, true, 10},
        {"six", 6, false, true, 6},        {"six while running", 6, true, false, 5},
    };
    for (const Case& c : numberBalls) {
        CreditsAnimation a(Script({}));
        ASSERT_TRUE(a.SetNumberBalls(5));
        if (c.running) a.Start(41);
        EXPECT_EQ(a.SetNumberBalls(c.value), c.taken) << c.what;
        EXPECT_EQ(a.NumberBalls(), c.numberBalls) << c.what;
    }

    const struct { int value; int increment; bool taken; } increments[] = {
        {0, 3, false}, {6, 3, false}, {3, 3, false}, {1, 1, true}, {5, 5, true}, {-2, 3, false},
    };
    for (const auto& c : increments) {
        CreditsAnimation a(Script({}));
        ASSERT_TRUE(a.SetIncrement(3));
        a.Start(41);  // running makes no difference here
        EXPECT_EQ(a.SetIncrement(c.value), c.taken) << c.value;
        EXPECT_EQ(a.Increment(), c.increment) << c.value;
    }
}

TEST(CreditsAnimation, LinesRestartFromTheBottomOnceTheLastHasLeft) {
    // 15 lines 12 pixels apart in a panel 41 high: the restart comes below -(12 x 15) - 10.
    const struct { int lines; int restartFrame; } cases[] = {{15, 233}, {0, 53}, {1, 65}};
    for (const auto& c : cases) {
        CreditsAnimation a(Script({}));
        a.Start(41);
        EXPECT_EQ(a.ScrollY(), 42);
        for (int frame = 1; frame < c.restartFrame; ++frame) a.Step(193, 41, 12, c.lines);
        EXPECT_EQ(a.ScrollY(), 42 - (c.restartFrame - 1)) << c.lines << " lines";
        a.Step(193, 41, 12, c.lines);
        EXPECT_EQ(a.ScrollY(), 42) << c.lines << " lines";
        EXPECT_EQ(a.LineTop(12, 2), 24 + 42 + 3);
        a.Step(193, 41, 12, c.lines);
        EXPECT_EQ(a.ScrollY(), 41);
    }
}

TEST(CreditsAnimation, IncrementIsTheStepAndStartingAgainResets) {
    CreditsAnimation a(Script({}));
    ASSERT_TRUE(a.SetIncrement(5));
    a.Start(41);
    a.Step(193, 41, 12, 3);
    a.Step(193, 41, 12, 3);
    EXPECT_EQ(a.ScrollY(), 32);
    a.Stop();
    a.Step(193, 41, 12, 3);  // a frame drawn while stopped still moves
    EXPECT_EQ(a.ScrollY(), 27);
    EXPECT_FALSE(a.Started());
    a.Start(100);
    EXPECT_TRUE(a.Started());
    EXPECT_EQ(a.ScrollY(), 101);
}

TEST(CreditsAnimation, DotsBounceBackIntoTheirPanel) {
    // Set up in 100 x 100, then flown in a 50 x 40 panel.
    CreditsAnimation a(Script({89, 79, 0, 0, 0,  // dot 0 at (90, 80), moving (+1, +1)
                               0, 0, 3, 2, 1,    // dot 1 at (1, 1), moving (-3, -2)
                               19, 19, 0, 0, 0,  // dot 2 at (20, 20), inside
                               49, 39, 0, 0, 0,  // dot 3 at (50, 40), not flying
                               // the remaining six dots take zeros; then the first frame:
                               0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                               0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                               2, 1,    // dot 0 off the right and the bottom
                               1, 2}));  // dot 1 off the left and the top
    a.SetupBalls(100, 100);
    ASSERT_TRUE(a.SetNumberBalls(3));
    a.Step(50, 40, 12, 0);
    EXPECT_EQ(a.Balls()[0], (CreditsBall{49, 39, -3, -2}));
    EXPECT_EQ(a.Balls()[1], (CreditsBall{1, 1, 2, 3}));
    EXPECT_EQ(a.Balls()[2], (CreditsBall{21, 21, 1, 1}));
    EXPECT_EQ(a.Balls()[3], (CreditsBall{50, 40, 1, 1})) << "only the first NumberBalls fly";

    // On the edge itself a dot is still inside and flies on.
    CreditsAnimation edge(Script({}));
    edge.SetupBalls(10, 10);  // every dot at (1, 1), moving (+1, +1)
    ASSERT_TRUE(edge.SetNumberBalls(1));
    edge.Ball(0) = {9, 0, 1, 0};
    edge.Step(10, 10, 12, 0);
    EXPECT_EQ(edge.Balls()[0], (CreditsBall{10, 0, 1, 0}));
}

TEST(CreditsAnimation, LinesAreCentredWithHalvesToEven) {
    const struct { int width, line, x; } cases[] = {
        {193, 51, 71}, {193, 52, 70},  // 70.5 -> 70
        {193, 50, 72},                 // 71.5 -> 72
        {100, 40, 30}, {100, 100, 0}, {0, 0, 0},
        {10, 15, -2},  // -2.5 -> -2: a line wider than the panel
        {10, 17, -4},  // -3.5 -> -4
        {10, 14, -2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CentredLineX(c.width, c.line), c.x) << c.width << " / " << c.line;
}

TEST(CreditsAnimation, ClockRandomStaysInItsRange) {
    orvandel::ClockRandom r;
    for (int i = 0; i < 200; ++i) {
        const int v = r.Next(3);
        EXPECT_TRUE(v >= 0 && v < 3) << v;
    }
    EXPECT_EQ(r.Next(0), 0);
    EXPECT_EQ(r.Next(1), 0);
}
