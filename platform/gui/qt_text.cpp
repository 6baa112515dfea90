/*
 * Converts text between Windows-1252 bytes and QString in two hops through UTF-8, so the code page
 * work stays in the cp1252 functions and Qt sees only UTF-8.
 */
#include "platform/gui/qt_text.h"

#include "platform/cp1252.h"

namespace platform {

QString FromCp1252(std::string_view bytes) {
    return FromUtf8(Cp1252ToUtf8(bytes));
}

std::string ToCp1252(const QString& text) {
    return Utf8ToCp1252(ToUtf8(text));
}

QString FromUtf8(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string ToUtf8(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

}  // namespace platform
