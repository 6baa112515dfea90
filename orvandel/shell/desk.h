#pragma once

#include "shell/desk_settings.h"
#include "shell/desk_ui.h"

#include "platform/instance_lock.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvandel {

// The floor every feature of the desk stands on: the window system's message boxes and
// the settings, for the whole run. What a feature keeps of its own (the catalogue, the card
// keys) it holds itself; the desk's start-up assembles them.
struct Desk {
    explicit Desk(DeskUi& deskUi) : ui(deskUi) {}

    // Tells every feature that keeps files in the data folder that `settings.Data` has
    // changed, in the order they asked to be told.
    void DataFolderChanged() const {
        for (const auto& listener : dataFolderListeners) listener();
    }

    DeskUi& ui;
    DeskSettings settings;
    std::vector<std::function<void()>> dataFolderListeners;
};

// The lock file in the data folder that one desk holds for its life, so that no second
// desk (another login, another runtime folder, another machine on a shared folder) writes
// the same data.
inline constexpr const char* kDataLockName = ".orvandel.lock";

// Takes the data folder's lock, making the folder (its last level) when it does not exist
// yet. Null when another desk holds it. A folder where no lock file can be made (read-only)
// gets a lock that guards nothing: such a desk only reads.
std::unique_ptr<platform::InstanceLock> LockDataFolder(const DeskSettings& settings);

// What a second desk on the same data folder is told.
std::string AlreadyRunningText(const DeskSettings& settings);

// A window's outer rectangle, or a screen's, in screen pixels.
struct WindowRect {
    int Left;
    int Top;
    int Width;
    int Height;
};

struct WindowPlace {
    int Top;
    int Left;
};

// Where the main window's frame (`width` x `height`, title bar and borders included) opens
// within `area`, the available part of its screen: the stored place, each coordinate on its
// own, unless it is 0 or would put the frame's far edge on or beyond the area's edge (then
// 110 from the top, 300 from the left). The place is then moved as little as needed for the
// whole frame to lie within the area, so a place stored at another scale or on a larger
// screen never leaves part of the window off the screen.
WindowPlace PlaceMainWindow(std::uint16_t mainTop, std::uint16_t mainLeft, int height, int width,
                            const WindowRect& area);

// Where a window of `width` x `height` opens beside `owner` without covering it, within
// `screen`: to its right, else to its left, else below, else above, `gap` pixels apart.
// When it fits on no side, it keeps off the owner's top `keepVisible` pixels (its title
// and menu bar), so the owner can still be reached.
WindowPlace PlaceBeside(const WindowRect& owner, int width, int height, const WindowRect& screen,
                        int gap, int keepVisible);

// A window of `width` x `height` at `place`, moved as little as needed to lie within `area`;
// one larger than the area keeps its top left corner in it.
WindowPlace KeepWithin(WindowPlace place, int width, int height, const WindowRect& area);

// A window coordinate as the settings keep it: unsigned 16-bit, so a place above or left
// of the screen is stored as 0.
std::uint16_t StoredCoordinate(int coordinate);

}  // namespace orvandel
