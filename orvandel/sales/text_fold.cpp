/*
 * Compares text byte by byte through a fixed table that maps capitals to small letters,
 * independent of the system's locale. One byte always folds to one byte, so lengths and positions
 * stay the same.
 */
#include "sales/text_fold.h"

#include <array>

namespace orvandel {
namespace {

constexpr std::array<unsigned char, 256> MakeFoldTable() {
    std::array<unsigned char, 256> table{};
    for (int i = 0; i < 256; ++i)
        table[static_cast<std::size_t>(i)] = static_cast<unsigned char>(i);
    for (int c = 'A'; c <= 'Z'; ++c)
        table[static_cast<std::size_t>(c)] = static_cast<unsigned char>(c + 32);
    // Here too the small letter lies 32 higher, as C9 to E9. D7 is left alone because it is the
    // multiplication sign, not a letter.
    for (int c = 0xC0; c <= 0xDE; ++c)
        if (c != 0xD7) table[static_cast<std::size_t>(c)] = static_cast<unsigned char>(c + 32);
    table[0x8A] = 0x9A;  // S caron
    table[0x8C] = 0x9C;  // OE
    table[0x8E] = 0x9E;  // Z caron
    table[0x9F] = 0xFF;  // Y diaeresis
    return table;
}

constexpr std::array<unsigned char, 256> kFold = MakeFoldTable();

// The cast matters where char is signed: a byte from 80 up would otherwise be a negative index.
unsigned char Folded(char c) { return kFold[static_cast<unsigned char>(c)]; }

}  // namespace

char FoldByte(char c) { return static_cast<char>(Folded(c)); }

std::string Fold(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = FoldByte(c);
    return out;
}

// Only the text is folded here, so a capital left in the needle would never match.
bool ContainsFolded(std::string_view text, std::string_view foldedNeedle) {
    if (foldedNeedle.empty()) return true;
    if (foldedNeedle.size() > text.size()) return false;
    const char first = foldedNeedle.front();
    // The length check above keeps this unsigned subtraction from wrapping.
    const std::size_t last = text.size() - foldedNeedle.size();
    for (std::size_t i = 0; i <= last; ++i) {
        if (FoldByte(text[i]) != first) continue;
        std::size_t k = 1;
        while (k < foldedNeedle.size() && FoldByte(text[i + k]) == foldedNeedle[k]) ++k;
        if (k == foldedNeedle.size()) return true;
    }
    return false;
}

bool StartsWithFolded(std::string_view text, std::string_view word) {
    if (word.size() > text.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (Folded(text[i]) != Folded(word[i])) return false;
    return true;
}

// When one text begins with the other, the shorter sorts first: "Ab" comes before "abc".
int CompareFolded(std::string_view a, std::string_view b) {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        const int d = int(Folded(a[i])) - int(Folded(b[i]));
        if (d != 0) return d;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

}  // namespace orvandel
