#pragma once

#include <QImage>

#include <string>

namespace unlocker {

// The applications menu's icon for the product, as PNG bytes: the logo scaled into a square
// of kMenuIconSide pixels keeping its proportions, on a transparent ground; the unlocker's
// own icon when the product has no logo.
std::string MenuIconPng(const QImage& logo);

}  // namespace unlocker
