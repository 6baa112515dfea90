#pragma once

// Small operations that every dialog of the unlocker uses.

class QWidget;

namespace unlocker {

struct TProductInfo;

// Moves the window, keeping its size, so that its centre lies at the centre of the screen:
// left = screen width / 2 - window width / 2, top likewise, halves rounded toward zero.
void CentreWindow(QWidget* window);

// Sets the window's caption to the unlock offer for the product.
void SetUnlockCaption(QWidget* window, const TProductInfo& product);

}  // namespace unlocker
