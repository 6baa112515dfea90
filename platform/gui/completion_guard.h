#pragma once

class QWidget;

namespace platform {

// Keeps the completion lists of a window's text fields from outliving them: a field's list
// closes when the field loses the focus (to anything but the list itself), and every list
// closes when the window is hidden. Fields made after this call count as well.
void GuardCompletions(QWidget* window);

}  // namespace platform
