// The Qt boundary for texts: the program keeps cp1252 bytes, Qt shows QStrings.
#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace surva {

QString qt(std::string_view ansi);
std::string ansi(const QString& text);

}  // namespace surva
