// The separators and date formats the engine formats and reads values with
// while a statement runs, one set for the process (all statements run under
// the library's lock). A statement that needs other values for a while sets
// them through a FormatOverride, which restores them on every exit.
#pragma once

#include "format_settings.h"

namespace mxesql {

FormatSettings& processFormat();

class FormatOverride {
 public:
  explicit FormatOverride(const FormatSettings& settings) : saved_(processFormat()) { processFormat() = settings; }
  ~FormatOverride() { processFormat() = saved_; }
  FormatOverride(const FormatOverride&) = delete;
  FormatOverride& operator=(const FormatOverride&) = delete;

 private:
  FormatSettings saved_;
};

}  // namespace mxesql
