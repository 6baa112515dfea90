#pragma once

// Messages in the shapes mail clients send and save them: hard-wrapped, quoted-printable
// with soft line breaks, format=flowed, base64, multipart with an attachment, mbox files.
// Written here by hand after those formats, not by any code of the desk.
#include "support/order_fixture.h"

#include <string>
#include <string_view>
#include <vector>

namespace support {

// CR LF line ends as a message travels; `bytes` already has them.
inline std::string Message(const std::vector<std::string>& headers, std::string_view body) {
    std::string out;
    for (const auto& h : headers) out += h + "\r\n";
    return out + "\r\n" + std::string(body);
}

// Quoted-printable (RFC 2045): "=" and bytes above 126 as =XX, a line longer than 76 broken
// with a soft line break "=" at its end.
inline std::string QuotedPrintable(std::string_view text) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out, line;
    const auto flush = [&](bool soft) {
        out += line + (soft ? "=\r\n" : "\r\n");
        line.clear();
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            // A blank before a line end is encoded, so no transport strips it.
            if (!line.empty() && line.back() == ' ') {
                line.pop_back();
                line += "=20";
            }
            flush(false);
            ++i;
            continue;
        }
        std::string piece(1, static_cast<char>(c));
        if (c == '=' || c > 126 || (c < 32 && c != '\t'))
            piece = std::string("=") + digits[c >> 4] + digits[c & 15];
        if (line.size() + piece.size() > 75) flush(true);
        line += piece;
    }
    if (!line.empty()) out += line;
    return out;
}

// Base64 (RFC 2045), 76 characters a line.
inline std::string Base64(std::string_view bytes) {
    static const char table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t column = 0;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        unsigned n = unsigned{static_cast<unsigned char>(bytes[i])} << 16;
        if (i + 1 < bytes.size()) n |= unsigned{static_cast<unsigned char>(bytes[i + 1])} << 8;
        if (i + 2 < bytes.size()) n |= unsigned{static_cast<unsigned char>(bytes[i + 2])};
        out += table[(n >> 18) & 63];
        out += table[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? table[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? table[n & 63] : '=';
        if ((column += 4) == 76) {
            out += "\r\n";
            column = 0;
        }
    }
    return column ? out + "\r\n" : out;
}

// format=flowed (RFC 3676) as a mail client sends it: lines broken after a blank at
// `width`, the blank kept at the end of the soft-broken line (with DelSp, one more added,
// which the reader deletes); a word longer than the width stays whole; lines that begin with a blank, ">"
// or "From " are space-stuffed.
inline std::string Flowed(std::string_view text, size_t width, bool delSp = false) {
    std::string out;
    const auto put = [&](std::string line, bool soft) {
        if (!line.empty() && (line[0] == ' ' || line[0] == '>' || line.rfind("From ", 0) == 0))
            line.insert(0, " ");
        out += line + (soft && delSp ? " " : "") + "\r\n";
    };
    for (size_t at; (at = text.find("\r\n")) != std::string_view::npos;) {
        std::string_view line = text.substr(0, at);
        text.remove_prefix(at + 2);
        // Hard line ends lose trailing blanks, or they would read as soft ones.
        while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
        while (line.size() > width) {
            size_t cut = line.rfind(' ', width);
            if (cut == std::string_view::npos || cut == 0) cut = line.find(' ', width);
            if (cut == std::string_view::npos) break;
            put(std::string(line.substr(0, cut + 1)), true);
            line.remove_prefix(cut + 1);
        }
        put(std::string(line), false);
    }
    return out;
}

// An mbox: each message after its "From " line, body lines that begin with "From " (after
// any ">") escaped with one more ">", an empty line after each message. LF line ends, as
// mailbox files on this system have them.
inline std::string Mbox(const std::vector<std::string>& messages) {
    std::string out;
    for (const auto& m : messages) {
        out += "From customer@example.net Tue Dec 22 12:00:00 2026\n";
        const std::string lf = WithLf(m);
        std::string_view rest = lf;
        while (!rest.empty()) {
            size_t end = rest.find('\n');
            end = end == std::string_view::npos ? rest.size() : end + 1;
            std::string_view line = rest.substr(0, end);
            const size_t q = line.find_first_not_of('>');
            if (q != std::string_view::npos && line.substr(q).rfind("From ", 0) == 0) out += ">";
            out += line;
            rest.remove_prefix(end);
        }
        if (!out.empty() && out.back() != '\n') out += "\n";
        out += "\n";
    }
    return out;
}

}  // namespace support
