#include "shell/desk.h"

namespace orvandel {

void Desk::OpenProductFile() {
    ProductPath = MakeProductPath(settings);
    prodFile.reset();
    prodFile = std::make_unique<TProdFile>(ProductPath, settings, ui);
}

void Desk::LoadCardKeys() {
    std::vector<std::string> problems;
    cardKeys.Load(CardKeyStore::FilePath(), problems);
    if (problems.empty()) return;
    std::string text;
    for (const std::string& p : problems) text += (text.empty() ? "" : "\n") + p;
    ui.Message(text);
}

WindowPlace PlaceMainWindow(std::uint16_t mainTop, std::uint16_t mainLeft, int height, int width,
                            int screenHeight, int screenWidth) {
    // Sums in int cannot overflow: both terms are far below its range.
    WindowPlace p{110, 300};
    if (mainTop != 0 && int(mainTop) + height < screenHeight) p.Top = mainTop;
    if (mainLeft != 0 && int(mainLeft) + width < screenWidth) p.Left = mainLeft;
    return p;
}

std::uint16_t StoredCoordinate(int coordinate) {
    if (coordinate < 0) return 0;
    if (coordinate > 0xFFFF) return 0xFFFF;
    return static_cast<std::uint16_t>(coordinate);
}

}  // namespace orvandel
