#pragma once

#include "shell/desk_settings.h"
#include "shell/desk_ui.h"

#include <cstdint>
#include <functional>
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

// Where the main window opens: the stored place, each coordinate on its own, unless it is
// 0 or would put the window's far edge on or beyond the screen's edge.
struct WindowPlace {
    int Top;
    int Left;
};
WindowPlace PlaceMainWindow(std::uint16_t mainTop, std::uint16_t mainLeft, int height, int width,
                            int screenHeight, int screenWidth);

// A window's outer rectangle, or a screen's, in screen pixels.
struct WindowRect {
    int Left;
    int Top;
    int Width;
    int Height;
};

// Where a window of `width` x `height` opens beside `owner` without covering it, within
// `screen`: to its right, else to its left, else below, else above, `gap` pixels apart.
// When it fits on no side, it keeps off the owner's top `keepVisible` pixels (its title
// and menu bar), so the owner can still be reached.
WindowPlace PlaceBeside(const WindowRect& owner, int width, int height, const WindowRect& screen,
                        int gap, int keepVisible);

// A window coordinate as the settings keep it: unsigned 16-bit, so a place above or left
// of the screen is stored as 0.
std::uint16_t StoredCoordinate(int coordinate);

}  // namespace orvandel
