/*
 * Scales position and size separately, rounding by integer division: with base {6, 13}, width 5
 * gives 30 / 4 = 7.
 */
#include "platform/gui/dialog_units.h"

namespace platform {

QRect DialogRect(int x, int y, int width, int height, DialogBase base) {
    return QRect(DialogX(x, base), DialogY(y, base), DialogX(width, base), DialogY(height, base));
}

}  // namespace platform
