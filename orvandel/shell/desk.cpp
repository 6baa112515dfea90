#include "shell/desk.h"

#include <algorithm>

namespace orvandel {

WindowPlace PlaceMainWindow(std::uint16_t mainTop, std::uint16_t mainLeft, int height, int width,
                            int screenHeight, int screenWidth) {
    // Sums in int cannot overflow: both terms are far below its range.
    WindowPlace p{110, 300};
    if (mainTop != 0 && int(mainTop) + height < screenHeight) p.Top = mainTop;
    if (mainLeft != 0 && int(mainLeft) + width < screenWidth) p.Left = mainLeft;
    return p;
}

WindowPlace PlaceBeside(const WindowRect& owner, int width, int height, const WindowRect& screen,
                        int gap, int keepVisible) {
    const int screenRight = screen.Left + screen.Width;
    const int screenBottom = screen.Top + screen.Height;
    const auto clamp = [](int v, int low, int high) { return high < low ? low : std::clamp(v, low, high); };
    // Beside the owner, its top edge level with the owner's as far as the screen allows.
    const int besideTop = clamp(owner.Top, screen.Top, screenBottom - height);
    const int right = owner.Left + owner.Width + gap;
    if (right + width <= screenRight) return {besideTop, right};
    const int left = owner.Left - gap - width;
    if (left >= screen.Left) return {besideTop, left};
    const int besideLeft = clamp(owner.Left, screen.Left, screenRight - width);
    const int below = owner.Top + owner.Height + gap;
    if (below + height <= screenBottom) return {below, besideLeft};
    const int above = owner.Top - gap - height;
    if (above >= screen.Top) return {above, besideLeft};
    // No side is free: over the owner's lower part, its title and menu bar left uncovered.
    return {clamp(owner.Top + keepVisible, screen.Top, screenBottom - height),
            clamp(screenRight - width, screen.Left, screenRight - width)};
}

std::uint16_t StoredCoordinate(int coordinate) {
    if (coordinate < 0) return 0;
    if (coordinate > 0xFFFF) return 0xFFFF;
    return static_cast<std::uint16_t>(coordinate);
}

}  // namespace orvandel
