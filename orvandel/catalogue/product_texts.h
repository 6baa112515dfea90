#pragma once

#include <string>

namespace orvandel {

// How the catalogue grid shows a description: its first 40 characters, every CR LF as the
// paragraph sign 0xB6 and a blank; a line break cut in half at the end shows as the sign.
std::string DescriptionCell(const std::string& description);

// The price text stored for what the price field shows: without a leading "$".
std::string PriceFromField(const std::string& fieldText);

// A description between the record (lines end with CR LF) and a text box (lines end with
// LF). A lone CR or LF in a record is a line break as well.
std::string DescriptionToEditor(const std::string& description);
std::string EditorToDescription(const std::string& text);

}  // namespace orvandel
