#include "shell/desk.h"

#include <gtest/gtest.h>

using orvandel::PlaceMainWindow;

TEST(PlaceMainWindow, FallsBackForEachCoordinateOnItsOwn) {
    // A frame 300 high and 542 wide on a 1024 x 768 screen.
    const orvandel::WindowRect screen{0, 0, 1024, 768};
    const struct { std::uint16_t top, left; int wantTop, wantLeft; } cases[] = {
        {0, 0, 110, 300},        // nothing stored
        {0, 400, 110, 400},      // only the top falls back
        {200, 0, 200, 300},
        {468, 482, 110, 300},    // far edges exactly on the screen's edges: strictly less fails
        {467, 482, 467, 300},
        {468, 481, 110, 481},
        {65535, 65535, 110, 300},
        {1, 1, 1, 1},
    };
    for (const auto& c : cases) {
        const auto p = PlaceMainWindow(c.top, c.left, 300, 542, screen);
        EXPECT_EQ(p.Top, c.wantTop) << c.top << "," << c.left;
        EXPECT_EQ(p.Left, c.wantLeft) << c.top << "," << c.left;
    }
}

// The whole frame on the screen: its title bar and borders counted, at scale 1 and 2 (where
// Qt's pixels are half as many), on the screen it was stored on or another.
TEST(PlaceMainWindow, TheWholeFrameStaysOnTheScreen) {
    // The main window: 542 x 284 inside, its frame 4 wider and 29 higher.
    const int frameWidth = 546, frameHeight = 313;
    const struct {
        const char* what;
        orvandel::WindowRect area;
        std::uint16_t top, left;
        int wantTop, wantLeft;
    } cases[] = {
        {"1280 x 1024, a top that fits only without the frame", {0, 0, 1280, 1024}, 720, 400, 110, 400},
        {"1280 x 1024, the lowest top that fits", {0, 0, 1280, 1024}, 710, 700, 710, 700},
        {"1024 x 768, a place of its own", {0, 0, 1024, 768}, 200, 420, 200, 420},
        {"1024 x 768, stored on 1280 x 1024", {0, 0, 1024, 768}, 700, 700, 110, 300},
        {"1024 x 768 at scale 2: the default place", {0, 0, 512, 384}, 110, 300, 71, 0},
        {"1024 x 768 at scale 2, stored at scale 1", {0, 0, 512, 384}, 200, 420, 71, 0},
        {"1280 x 1024 at scale 2", {0, 0, 640, 512}, 110, 300, 110, 94},
        {"1280 x 1024 at scale 2, stored at scale 1", {0, 0, 640, 512}, 710, 700, 110, 94},
        {"a panel above: kept below it", {0, 24, 1024, 744}, 10, 10, 24, 10},
        {"the second screen, right of the first", {1280, 0, 1024, 768}, 100, 1400, 100, 1400},
        {"stored on a screen that is gone", {0, 0, 1024, 768}, 100, 1400, 100, 300},
    };
    for (const auto& c : cases) {
        const auto p = PlaceMainWindow(c.top, c.left, frameHeight, frameWidth, c.area);
        EXPECT_EQ(p.Top, c.wantTop) << c.what;
        EXPECT_EQ(p.Left, c.wantLeft) << c.what;
        if (c.area.Width >= frameWidth) {
            EXPECT_GE(p.Left, c.area.Left) << c.what;
            EXPECT_LE(p.Left + frameWidth, c.area.Left + c.area.Width) << c.what;
        }
        EXPECT_GE(p.Top, c.area.Top) << c.what;
        EXPECT_LE(p.Top + frameHeight, c.area.Top + c.area.Height) << c.what;
    }
}

TEST(StoredCoordinate, KeepsWhatAWordHolds) {
    EXPECT_EQ(orvandel::StoredCoordinate(-20), 0);
    EXPECT_EQ(orvandel::StoredCoordinate(0), 0);
    EXPECT_EQ(orvandel::StoredCoordinate(640), 640);
    EXPECT_EQ(orvandel::StoredCoordinate(70000), 65535);
}

TEST(PlaceBeside, TakesTheFirstSideWithRoomAndNeverHidesTheMenu) {
    // A 545 x 320 window beside a 560 x 320 owner, 8 pixels apart, 50 pixels kept in sight.
    const struct { const char* what; orvandel::WindowRect owner, screen; int top, left; } cases[] = {
        {"right", {300, 110, 560, 320}, {0, 0, 1600, 900}, 110, 868},
        {"left", {900, 110, 560, 320}, {0, 0, 1600, 900}, 110, 347},
        {"below", {300, 110, 560, 320}, {0, 0, 1280, 900}, 438, 300},
        {"above", {300, 500, 560, 320}, {0, 0, 1280, 900}, 172, 300},
        {"right, top kept on screen", {300, 700, 560, 320}, {0, 0, 1600, 900}, 580, 868},
        {"right of a second screen's owner", {1700, 110, 560, 320}, {1600, 0, 1920, 1080}, 110, 2268},
        {"no room: below the menu", {100, 100, 560, 320}, {0, 0, 1000, 700}, 150, 455},
    };
    for (const auto& c : cases) {
        const auto p = orvandel::PlaceBeside(c.owner, 545, 320, c.screen, 8, 50);
        EXPECT_EQ(p.Top, c.top) << c.what;
        EXPECT_EQ(p.Left, c.left) << c.what;
    }
}
