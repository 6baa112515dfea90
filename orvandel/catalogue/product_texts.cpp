/*
 * Turns product texts into what the grid and the edit fields show, and back into what the record
 * stores. Each function works on its argument alone, with no shared state. The two description
 * functions form a round trip that normalises: a lone CR or LF in a record comes back as CR LF.
 */
#include "catalogue/product_texts.h"

namespace orvandel {

std::string DescriptionCell(const std::string& description) {
    constexpr std::size_t kShown = 40;
    const std::string head = description.substr(0, kShown);
    std::string cell;
    cell.reserve(head.size());
    for (std::size_t i = 0; i < head.size(); ++i) {
        // The text is cut before breaks are replaced, so a CR at index 39 loses its LF at 40 and
        // reaches the second branch. A lone CR further forward is copied unchanged.
        if (head[i] == '\r' && i + 1 < head.size() && head[i + 1] == '\n') {
            cell += "\xB6 ";
            ++i;
        } else if (head[i] == '\r' && i + 1 == head.size()) {
            cell += '\xB6';
        } else {
            cell += head[i];
        }
    }
    return cell;
}

std::string PriceFromField(const std::string& fieldText) {
    return !fieldText.empty() && fieldText.front() == '$' ? fieldText.substr(1) : fieldText;
}

std::string DescriptionToEditor(const std::string& description) {
    std::string text;
    text.reserve(description.size());
    for (std::size_t i = 0; i < description.size(); ++i) {
        if (description[i] == '\r') {
            text += '\n';
            if (i + 1 < description.size() && description[i + 1] == '\n') ++i;
        } else {
            text += description[i];
        }
    }
    return text;
}

std::string EditorToDescription(const std::string& text) {
    std::string description;
    description.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            description += "\r\n";
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            description += text[i];
        }
    }
    return description;
}

}  // namespace orvandel
