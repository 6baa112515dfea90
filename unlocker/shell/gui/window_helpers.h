#pragma once

// Small operations that every dialog of the unlocker uses.

class QAbstractScrollArea;
class QIcon;
class QWidget;

namespace unlocker {

struct TProductInfo;

// Moves the window, keeping its size, so that its centre lies at the centre of the screen:
// left = screen width / 2 - window width / 2, top likewise, halves rounded toward zero.
void CentreWindow(QWidget* window);

// Sets the window's caption to the unlock offer for the product.
void SetUnlockCaption(QWidget* window, const TProductInfo& product);

// Keeps the border of a box with a viewport (a text box, a list) drawn on a scaled screen,
// where the viewport and scroll bars would otherwise round out over it: the border gets a
// pixel of room inside it, filled like the box.
void KeepBorderVisible(QAbstractScrollArea* box);

// The unlocker's own icon, drawn large enough to stay sharp on scaled screens.
QIcon UnlockerIcon();

}  // namespace unlocker
