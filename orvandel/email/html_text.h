#pragma once

#include <string>
#include <string_view>

namespace orvandel {

// The text a mail program's HTML shows, as lines: tags dropped, character references
// decoded, "<br>" and the end of each block (a paragraph, a "div", a table row, ...) ending
// a line. Runs of blanks and line breaks in the source are one blank, except inside "pre";
// what "head", "script" and "style" hold is dropped. Windows-1252 in and out (a character it
// cannot hold becomes "?"); lines end with LF.
std::string HtmlToText(std::string_view html);

// Whether HTML could show the order form's marker once read by HtmlToText: only a literal
// letter or a numeric character reference gives a letter, so HTML without "&#" that lacks
// one of the marker's letters cannot.
bool HtmlMayShowMarker(std::string_view html);

}  // namespace orvandel
