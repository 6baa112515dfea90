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
