#include "shell/desk.h"

#include <gtest/gtest.h>

using orvandel::PlaceMainWindow;

TEST(PlaceMainWindow, FallsBackForEachCoordinateOnItsOwn) {
    // Window 300 high and 542 wide on a 768 x 1024 screen.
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
        const auto p = PlaceMainWindow(c.top, c.left, 300, 542, 768, 1024);
        EXPECT_EQ(p.Top, c.wantTop) << c.top << "," << c.left;
        EXPECT_EQ(p.Left, c.wantLeft) << c.top << "," << c.left;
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
