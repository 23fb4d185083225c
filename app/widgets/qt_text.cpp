/*
 * Converts between the program's cp1252 bytes and QString by way of UTF-8.
 */
#include "widgets/qt_text.h"

#include "os/code_page.h"

namespace surva {

QString qt(std::string_view text) { return QString::fromStdString(os::ansiToUtf8(text)); }

std::string ansi(const QString& text) { return os::utf8ToAnsi(text.toStdString()); }

}  // namespace surva
