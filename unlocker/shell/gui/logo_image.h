#pragma once

#include "shell/logo.h"

#include <QImage>

namespace unlocker {

// The picture of a checked logo, from its information header, colour table and bits.
// A pixel whose index lies past the colour table is black. Null when Qt cannot hold it.
QImage MakeLogoImage(const Logo& logo);

}  // namespace unlocker
