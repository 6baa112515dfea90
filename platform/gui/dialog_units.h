#pragma once

#include <QRect>

namespace platform {

// Dialog layouts are given in dialog units of the dialog's font: x * cx / 4 and y * cy / 8
// pixels, with the font's base units as Windows measured them.
struct DialogBase {
    int cx;
    int cy;
};

inline constexpr DialogBase kSystem10 {8, 16};       // "System" 10 pt
inline constexpr DialogBase kMsSansSerif8 {6, 13};   // "MS Sans Serif" 8 pt
inline constexpr DialogBase kMsSansSerif10 {7, 16};  // "MS Sans Serif" 10 pt

inline int DialogX(int x, DialogBase base) { return x * base.cx / 4; }
inline int DialogY(int y, DialogBase base) { return y * base.cy / 8; }

// A rectangle given in dialog units, in pixels.
QRect DialogRect(int x, int y, int width, int height, DialogBase base);

}  // namespace platform
