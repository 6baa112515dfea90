#pragma once

#include "payload/logo.h"

#include <QImage>

namespace unlocker {

// The picture of a checked logo, from its information header, colour table and bits.
// A pixel whose index lies past the colour table is black. Null when Qt cannot hold it,
// when it has more than kMaxLogoPixels pixels or when its bits do not fill its rows.
QImage MakeLogoImage(const payload::Logo& logo);

}  // namespace unlocker
