#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace platform {

// Record bytes (Windows-1252) to and from what widgets show.
QString FromCp1252(std::string_view bytes);
std::string ToCp1252(const QString& text);

// UTF-8 message texts made by core code.
QString FromUtf8(std::string_view utf8);
std::string ToUtf8(const QString& text);

}  // namespace platform
