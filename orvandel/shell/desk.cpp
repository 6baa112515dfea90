/*
 * Works out where the desk's windows open, by plain arithmetic on rectangles, and guards the data
 * folder against a second desk. StoredCoordinate and PlaceMainWindow are two ends of one round
 * trip: what the first clamps to 16 bits the second reads back, with 0 meaning that no place is
 * stored.
 */
#include "shell/desk.h"

#include <sys/stat.h>

#include <algorithm>

namespace orvandel {

WindowPlace PlaceMainWindow(std::uint16_t mainTop, std::uint16_t mainLeft, int height, int width,
                            const WindowRect& area) {
    // Sums in int cannot overflow: both terms are far below its range.
    WindowPlace p{110, 300};
    // With an area from 0 to 768 and a height of 600, a stored 167 is kept (767 < 768) but 168
    // falls back to 110.
    if (mainTop != 0 && int(mainTop) + height < area.Top + area.Height) p.Top = mainTop;
    if (mainLeft != 0 && int(mainLeft) + width < area.Left + area.Width) p.Left = mainLeft;
    return KeepWithin(p, width, height, area);
}

WindowPlace KeepWithin(WindowPlace place, int width, int height, const WindowRect& area) {
    // The maximum is taken last so that the near edge wins: a height of 900 in an area of 0 to 768
    // gives min(Top, -132), then 0.
    place.Top = std::max(area.Top, std::min(place.Top, area.Top + area.Height - height));
    place.Left = std::max(area.Left, std::min(place.Left, area.Left + area.Width - width));
    return place;
}

WindowPlace PlaceBeside(const WindowRect& owner, int width, int height, const WindowRect& screen,
                        int gap, int keepVisible) {
    const int screenRight = screen.Left + screen.Width;
    const int screenBottom = screen.Top + screen.Height;
    // std::clamp is undefined when high is below low, which happens when the window is larger than
    // the screen; the low edge is used then.
    const auto clamp = [](int v, int low, int high) { return high < low ? low : std::clamp(v, low, high); };
    // Beside the owner, its top edge level with the owner's as far as the screen allows.
    const int besideTop = clamp(owner.Top, screen.Top, screenBottom - height);
    const int right = owner.Left + owner.Width + gap;
    if (right + width <= screenRight) return {besideTop, right};
    const int left = owner.Left - gap - width;
    if (left >= screen.Left) return {besideTop, left};
    // Say the owner is at left 100, top 50, 800 x 500, on a 1200 x 800 screen, with a gap of 8 and
    // a window of 300 x 200. Right ends at 1208 and left starts at -208, so both fail; below ends
    // at 758, giving top 558, left 100.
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
    // A negative coordinate comes back as 0, so that coordinate starts from its default at the
    // next opening.
    if (coordinate < 0) return 0;
    if (coordinate > 0xFFFF) return 0xFFFF;
    return static_cast<std::uint16_t>(coordinate);
}

std::unique_ptr<platform::InstanceLock> LockDataFolder(const DeskSettings& settings) {
    const std::string folder = DataFolder(settings);
    // The result is ignored because the folder usually exists already. With an empty folder the
    // lock's name is relative, so it lies in the current directory.
    if (!folder.empty()) ::mkdir(folder.c_str(), 0777);
    return platform::InstanceLock::AcquireFile(folder + kDataLockName);
}

std::string AlreadyRunningText(const DeskSettings& settings) {
    return "Tessaline Orvandel is already running!\nAnother desk uses the data folder " +
           DataFolder(settings) + ".";
}

}  // namespace orvandel
