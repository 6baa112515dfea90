#pragma once

#include "platform/result.h"

#include <string>
#include <vector>

namespace orvandel {

// The publisher's reply boilerplate as a reply carries it: its lines in Windows-1252, the
// reply's own character set. A file that is valid UTF-8 (what Linux editors save) is read as
// UTF-8, any other as Windows-1252 already. Lines end at CR, LF or CR LF and hold up to 255
// characters, as order lines do; Ctrl+Z ends the text.
//
// Errors, their `what` the message to show: "Cannot open " + path; "Error reading " + path;
// a character Windows-1252 cannot hold: path + " line N holds a character that a reply
// cannot carry: " + the character.
platform::Result<std::vector<std::string>> ReadBoilerplate(const std::string& path);

}  // namespace orvandel
