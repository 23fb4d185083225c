/*
 * Keeps one function-local FormatSettings, built on first call, shared process-wide.
 */
#include "process_format.h"

namespace mxesql {

FormatSettings& processFormat() {
  static FormatSettings settings;
  return settings;
}

}  // namespace mxesql
