#pragma once

class QLabel;
class QPixmap;

namespace platform {

// Shows `picture` in `label` at the label's size, scaled smoothly to the screen's pixels,
// and again whenever the label shows or moves to a screen of another scale. Without it a
// scaled desktop enlarges the picture pixel by pixel.
void ShowSmoothPicture(QLabel* label, const QPixmap& picture);

}  // namespace platform
