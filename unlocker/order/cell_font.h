#pragma once

#include <QFont>

namespace unlocker {

// "Arial" (or the nearest sans-serif face) whose character cell, ascent plus descent, is at
// most `cellHeight` pixels, as the order dialogs' fonts are specified by cell height.
QFont CellFont(int cellHeight, bool bold = false);

}  // namespace unlocker
