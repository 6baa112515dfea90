// Reading an HTML mail's text, so that an order form pasted into a mail program that writes
// HTML only is found as in a plain-text one.
#include "email/html_text.h"

#include "platform/cp1252.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace orvandel {
namespace {

// ASCII only and independent of the locale; bytes from 0x80 up pass unchanged.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The no-break space byte 0xA0 is not among these, so it is kept as text.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

// Other characters end a name: "<o:p>" reads as the element "o" and is not taken for a paragraph.
bool IsNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Elements whose start and end break the line.
constexpr std::string_view kBlocks[] = {
    "address", "article", "aside", "blockquote", "caption", "center", "dd", "div", "dl", "dt",
    "fieldset", "figure", "footer", "form", "h1", "h2", "h3", "h4", "h5", "h6", "header", "hr",
    "li", "main", "nav", "ol", "p", "pre", "section", "table", "tbody", "td", "tfoot", "th",
    "thead", "tr", "ul",
};

// Elements whose content is not shown.
constexpr std::string_view kHidden[] = {"head", "script", "style", "title"};

// Compares exactly, so the caller passes the name in lower case.
bool In(const std::string_view* begin, const std::string_view* end, std::string_view name) {
    return std::find(begin, end, name) != end;
}

// The named references mail programs write; others stay as they stand.
struct Named {
    std::string_view name;
    char32_t code;
};
// Matched with case, as "Auml" and "auml" are different letters. "nbsp" gives a plain space, but
// one that goes through TextOut::Code and so is not collapsed: two in a row stay two.
constexpr Named kNamed[] = {
    {"amp", '&'},      {"lt", '<'},       {"gt", '>'},       {"quot", '"'},     {"apos", '\''},
    {"nbsp", ' '},     {"copy", 0xA9},    {"reg", 0xAE},     {"trade", 0x2122}, {"euro", 0x20AC},
    {"pound", 0xA3},   {"yen", 0xA5},     {"cent", 0xA2},    {"sect", 0xA7},    {"deg", 0xB0},
    {"middot", 0xB7},  {"bull", 0x2022},  {"hellip", 0x2026}, {"ndash", 0x2013}, {"mdash", 0x2014},
    {"lsquo", 0x2018}, {"rsquo", 0x2019}, {"ldquo", 0x201C}, {"rdquo", 0x201D}, {"laquo", 0xAB},
    {"raquo", 0xBB},   {"times", 0xD7},   {"divide", 0xF7},  {"shy", 0xAD},     {"iexcl", 0xA1},
    {"iquest", 0xBF},  {"auml", 0xE4},    {"ouml", 0xF6},    {"uuml", 0xFC},    {"Auml", 0xC4},
    {"Ouml", 0xD6},    {"Uuml", 0xDC},    {"szlig", 0xDF},   {"eacute", 0xE9},  {"egrave", 0xE8},
    {"Eacute", 0xC9},  {"aacute", 0xE1},  {"agrave", 0xE0},  {"ccedil", 0xE7},  {"ntilde", 0xF1},
    {"oacute", 0xF3},  {"uacute", 0xFA},  {"iacute", 0xED},  {"aring", 0xE5},   {"oslash", 0xF8},
    {"aelig", 0xE6},   {"Aring", 0xC5},   {"Oslash", 0xD8},  {"AElig", 0xC6},
};

// One character as Windows-1252: itself below 0x80, else through UTF-8.
void AppendCode(std::string& out, char32_t code) {
    // Zero, surrogates and values past the Unicode range have no character to show; a numeric
    // reference can hold any of them.
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        out.push_back('?');
        return;
    }
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
        return;
    }
    std::string utf8;
    if (code < 0x800) {
        // Example: 0xE9 becomes the bytes C3 A9, which Windows-1252 writes as the single byte E9.
        utf8 = {static_cast<char>(0xC0 | (code >> 6)), static_cast<char>(0x80 | (code & 0x3F))};
    } else if (code < 0x10000) {
        utf8 = {static_cast<char>(0xE0 | (code >> 12)), static_cast<char>(0x80 | ((code >> 6) & 0x3F)),
                static_cast<char>(0x80 | (code & 0x3F))};
    } else {
        utf8 = {static_cast<char>(0xF0 | (code >> 18)), static_cast<char>(0x80 | ((code >> 12) & 0x3F)),
                static_cast<char>(0x80 | ((code >> 6) & 0x3F)), static_cast<char>(0x80 | (code & 0x3F))};
    }
    out += platform::Utf8ToCp1252(utf8);
}

// A character reference at `at` ("&" included): its character and length, or 0 when there is
// none, and the "&" stands for itself.
std::size_t Reference(std::string_view html, std::size_t at, char32_t& code) {
    std::size_t i = at + 1;
    if (i < html.size() && html[i] == '#') {
        ++i;
        const bool hex = i < html.size() && (html[i] == 'x' || html[i] == 'X');
        if (hex) ++i;
        const std::size_t digits = i;
        std::uint32_t value = 0;
        // Eight digits at most, so the value cannot overflow: FFFFFFFF just fits 32 bits.
        for (; i < html.size() && i - digits < 8; ++i) {
            const char c = html[i];
            int d = -1;
            if (c >= '0' && c <= '9') d = c - '0';
            else if (hex && Lower(c) >= 'a' && Lower(c) <= 'f') d = Lower(c) - 'a' + 10;
            if (d < 0) break;
            value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
        }
        // "&#" or "&#x" with no digit after it is no reference.
        if (i == digits) return 0;
        if (i < html.size() && html[i] == ';') ++i;
        // Passed on unchecked; AppendCode replaces what is no character.
        code = value;
        return i - at;
    }
    const std::size_t name = i;
    while (i < html.size() && i - name < 10 && IsNameChar(html[i])) ++i;
    // The whole run of letters and digits must match: "&copy2024" is looked up as "copy2024" and
    // stays text.
    const std::string_view word = html.substr(name, i - name);
    for (const Named& n : kNamed) {
        if (n.name != word) continue;
        code = n.code;
        // The semicolon is optional and counted only when present: 4 for "&lt;", 3 for "&lt"
        // before a space.
        return i - at + (i < html.size() && html[i] == ';' ? 1 : 0);
    }
    return 0;
}

// Builds the lines: blanks collapse outside "pre", a line never starts with a blank made of
// collapsed white space, and a block boundary ends a line only when it holds something.
class TextOut {
public:
    void Text(char c, bool pre) {
        if (!pre && IsBlank(c)) {
            // The blank is only noted here and written when more text follows, so blanks at a
            // line's end vanish. Inline tags leave the note alone: "a <b> b" gives one space
            // between the letters.
            pendingBlank_ = !line_.empty();
            return;
        }
        // Dropped so that CR LF inside "pre" ends one line through its LF.
        if (pre && c == '\r') return;
        if (pre && c == '\n') {
            LineEnd();
            return;
        }
        if (pendingBlank_) line_.push_back(' ');
        pendingBlank_ = false;
        line_.push_back(c);
    }
    void Code(char32_t code) {
        std::string chars;
        AppendCode(chars, code);
        if (pendingBlank_) line_.push_back(' ');
        pendingBlank_ = false;
        line_ += chars;  // a no-break space is kept, never collapsed
    }
    // Ends the line even when it is empty, so two "br" in a row leave an empty line.
    void LineEnd() {
        out_ += line_;
        out_.push_back('\n');
        line_.clear();
        pendingBlank_ = false;
    }
    // Touching edges end a line once: "<div>a</div><div>b</div>" gives two lines with no empty one
    // between.
    void BlockEdge() {
        if (!line_.empty()) LineEnd();
        pendingBlank_ = false;
    }
    // Moves the text out, so it is called once, last.
    std::string Finish() {
        if (!line_.empty()) LineEnd();
        return std::move(out_);
    }

private:
    std::string out_;
    std::string line_;
    bool pendingBlank_ = false;
};

}  // namespace

// Walks the input once, taking a comment, a tag, a reference or a single character at each step.
// Ordinary bytes are copied as they stand while references come out in Windows-1252.
std::string HtmlToText(std::string_view html) {
    TextOut out;
    // Depth of open "pre" elements; blanks are kept while it is above zero.
    int pre = 0;
    std::string hidden;  // the element whose content is being dropped
    std::size_t i = 0;
    while (i < html.size()) {
        const char c = html[i];
        if (c == '<') {
            if (html.substr(i, 4) == "<!--") {
                const std::size_t end = html.find("-->", i + 4);
                // An unclosed comment takes the rest of the input with it.
                i = end == std::string_view::npos ? html.size() : end + 3;
                continue;
            }
            std::size_t j = i + 1;
            const bool closing = j < html.size() && html[j] == '/';
            if (closing) ++j;
            const std::size_t nameStart = j;
            while (j < html.size() && IsNameChar(html[j])) ++j;
            std::string name;
            for (std::size_t k = nameStart; k < j; ++k) name.push_back(Lower(html[k]));
            // Declarations such as "<!DOCTYPE" and "<?xml" have no name here but are still dropped
            // as markup; the "<" in "a < b" is text.
            const bool markup = !name.empty() || (j < html.size() && (html[j] == '!' || html[j] == '?'));
            if (!markup) {
                // A "<" that opens no tag is text.
                if (hidden.empty()) out.Text(c, pre > 0);
                ++i;
                continue;
            }
            // The tag ends at the first ">" outside a quoted attribute value.
            char quote = 0;
            // In <a title="x > y"> the ">" inside the quotes does not end the tag.
            while (j < html.size() && (quote || html[j] != '>')) {
                if (quote && html[j] == quote) quote = 0;
                else if (!quote && (html[j] == '"' || html[j] == '\'')) quote = html[j];
                ++j;
            }
            i = j < html.size() ? j + 1 : html.size();
            if (!hidden.empty()) {
                // Only the closing tag of the same name ends the dropping, so "</title>" inside a
                // dropped "head" changes nothing.
                if (closing && name == hidden) hidden.clear();
                continue;
            }
            if (!closing && In(std::begin(kHidden), std::end(kHidden), name)) {
                // A tag closed in itself, such as "<title/>", has no content to drop.
                if (html[j - 1] != '/') hidden = name;
                continue;
            }
            if (name == "br") {
                out.LineEnd();
            } else if (In(std::begin(kBlocks), std::end(kBlocks), name)) {
                out.BlockEdge();
                // A stray "</pre>" leaves the depth at zero rather than below it.
                if (name == "pre") pre = closing ? std::max(pre - 1, 0) : pre + 1;
            }
            continue;
        }
        if (!hidden.empty()) {
            ++i;
            continue;
        }
        if (c == '&') {
            char32_t code = 0;
            if (const std::size_t length = Reference(html, i, code)) {
                out.Code(code);
                // The decoded character is not read again: "&amp;lt;" gives the text "&lt;", and a
                // decoded "<" opens no tag.
                i += length;
                continue;
            }
        }
        out.Text(c, pre > 0);
        ++i;
    }
    return out.Finish();
}

// A cheap test before the full conversion. False means a needed capital is missing; true proves
// nothing, as the letters may stand anywhere, even inside tags. A numeric reference can spell a
// letter ("&#81;" is Q), so one is enough for true; no name in kNamed gives a letter from A to Z.
bool HtmlMayShowMarker(std::string_view html) {
    if (html.find("&#") != std::string_view::npos) return true;
    for (char letter : {'Q', 'V', 'O', 'F'})
        if (html.find(letter) == std::string_view::npos) return false;
    return true;
}

}  // namespace orvandel
