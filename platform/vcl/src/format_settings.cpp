/*
 * Returns one process-wide settings object built on first call. The first character of each
 * non-empty system separator replaces the default, and callers may change the object later.
 */
#include "vcl/format_settings.h"

#include "os/ini_file.h"

namespace vcl {

TFormatSettings& FormatSettings() {
  static TFormatSettings settings = [] {
    TFormatSettings initial;
    const os::IntlSettings intl = os::intlSettings();
    if (!intl.decimalSeparator.empty()) initial.DecimalSeparator = intl.decimalSeparator[0];
    if (!intl.thousandSeparator.empty()) initial.ThousandSeparator = intl.thousandSeparator[0];
    return initial;
  }();
  return settings;
}

}  // namespace vcl
