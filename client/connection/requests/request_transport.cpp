// How the wrappers use the frame layer.
#include "requests/engine_requests.h"

namespace vantor {

std::string_view TVantorEngineRequests::xmit(std::string_view code, std::string_view payload) {
  return ClientXmit(code, payload, true);
}

void TVantorEngineRequests::xmitNoWait(std::string_view code, std::string_view payload) {
  ClientXmit(code, payload, false);
}

}  // namespace vantor
