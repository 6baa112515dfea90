#pragma once

#include <QFont>

class QLabel;

namespace unlocker {

// "Arial" (or the nearest sans-serif face) whose character cell, ascent plus descent, is at
// most `cellHeight` pixels, as the order dialogs' fonts are sized by cell height.
QFont CellFont(int cellHeight, bool bold = false);

// Gives the label its font, made smaller where the label's text would not fit its box: a
// face wider than the one the layout was made for must not cut the text off.
void SetFittingFont(QLabel* label, QFont font);

}  // namespace unlocker
