#pragma once

#include <QFont>
#include <QString>

namespace platform {

// The fonts the programs were designed with, mapped onto the desktop's: "System",
// "MS Sans Serif" and "QuickType" become the default font, "QuickType Mono" the fixed-width
// font, "Arial" a sans-serif family. The size is in pixels.
QFont MapFont(const QString& windowsName, int pixelSize, bool bold = false);

}  // namespace platform
