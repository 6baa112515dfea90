#pragma once

// The benchmarks' data, made as the kit makes it: order forms by the unlocker's own writer,
// and the few shapes of mail that carry them to the desk.

#include "order/order_form.h"
#include "testsupport/mail_text.h"
#include "testsupport/recording_order_ui.h"
#include "testsupport/sample_order.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

// The form the unlocker saves for the i-th customer's e-mail order, under the default key.
inline std::string OrderForm(int i) {
    unlocker::OrderInfo o = testsupport::SampleOrder();
    o.customerName = "Customer " + std::to_string(i);
    o.cardNumber = "41111111" + std::to_string(10000000 + i);
    const auto path = std::filesystem::temp_directory_path() / "bench-order.txt";
    testsupport::RecordingOrderUi ui;
    if (!unlocker::WriteOrderForm(path, o, std::string_view(), ui)) std::abort();
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    return text;
}

using testsupport::HardWrapped;

// Quoted-printable: "=", control and non-ASCII bytes as =XX, soft breaks at 76.
inline std::string QuotedPrintable(std::string_view text) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out, line;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            out += line + "\r\n";
            line.clear();
            ++i;
            continue;
        }
        std::string piece(1, static_cast<char>(c));
        if (c == '=' || c > 126 || (c < 32 && c != '\t'))
            piece = std::string("=") + digits[c >> 4] + digits[c & 15];
        if (line.size() + piece.size() > 75) {
            out += line + "=\r\n";
            line.clear();
        }
        line += piece;
    }
    return out + line;
}

// Base64, 76 characters a line.
inline std::string Base64(std::string_view bytes) {
    static const char table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        unsigned n = unsigned{static_cast<unsigned char>(bytes[i])} << 16;
        if (i + 1 < bytes.size()) n |= unsigned{static_cast<unsigned char>(bytes[i + 1])} << 8;
        if (i + 2 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 2]);
        out += table[(n >> 18) & 63];
        out += table[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? table[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? table[n & 63] : '=';
        if ((i / 3 + 1) % 19 == 0) out += "\r\n";
    }
    return out + "\r\n";
}

// A message: its headers, an empty line, the body.
inline std::string Message(const std::vector<std::string>& headers, std::string_view body) {
    std::string out;
    for (const auto& h : headers) out += h + "\r\n";
    return out.append("\r\n").append(body);
}

// An mbox of the messages: LF line ends, body lines that begin with "From " escaped.
inline std::string Mbox(const std::vector<std::string>& messages) {
    std::string out;
    for (const auto& m : messages) {
        out += "From customer@example.net Tue Dec 22 12:00:00 2026\n";
        std::string_view rest = m;
        while (!rest.empty()) {
            size_t end = rest.find('\n');
            end = end == std::string_view::npos ? rest.size() : end + 1;
            std::string line(rest.substr(0, end));
            rest.remove_prefix(end);
            if (line.ends_with("\r\n")) line.erase(line.size() - 2, 1);
            const size_t q = line.find_first_not_of('>');
            if (q != std::string::npos && line.compare(q, 5, "From ") == 0) out += ">";
            out += line;
        }
        if (!out.empty() && out.back() != '\n') out += "\n";
        out += "\n";
    }
    return out;
}

}  // namespace bench
