// How the wrappers use the frame layer, and the answer of the steps that
// write or maintain the table.
#include "frames/field_reader.h"
#include "requests/engine_requests.h"

namespace vantor {

std::string_view TVantorEngineRequests::xmit(std::string_view code, std::string_view payload) {
  return ClientXmit(code, payload, true);
}

void TVantorEngineRequests::xmitNoWait(std::string_view code, std::string_view payload) {
  ClientXmit(code, payload, false);
}

int16_t TVantorEngineRequests::stepDone(std::string_view answer) {
  lastRefusal_.clear();
  if (answer.empty() || answer.front() != 'N') return -1;
  // "N", the engine's error number (8 hex digits), its report.
  constexpr size_t kNumberEnd = 1 + 8;
  if (answer.size() > kNumberEnd) lastRefusal_ = FieldReader(answer.substr(kNumberEnd)).errorText();
  return 0;
}

}  // namespace vantor
