// How the wrappers use the frame layer, and the answers of the steps that
// write or maintain the table and of the moves: a request the transport
// failed (told through ClientError, with or without OnError) is never read
// as the empty answer of a step that was done.
#include <cctype>

#include "frames/field_reader.h"
#include "frames/wire_fields.h"
#include "requests/engine_requests.h"

namespace vantor {

std::string_view TVantorEngineRequests::xmit(std::string_view code, std::string_view payload) {
  return ClientXmit(code, payload, true);
}

void TVantorEngineRequests::xmitNoWait(std::string_view code, std::string_view payload) {
  ClientXmit(code, payload, false);
}

bool TVantorEngineRequests::transportFailedSince(uint32_t failuresBefore) {
  if (ClientFailures() == failuresBefore) return false;
  // Told through ClientError already; kept so that the caller's own error
  // says why the step was not done.
  lastRefusal_ = "No answer from the server: " + LastClientFailure();
  return true;
}

bool TVantorEngineRequests::keptRefusal(std::string_view answer) {
  // "N", the engine's error number (8 hex digits), its report.
  constexpr size_t kNumberEnd = 1 + 8;
  if (answer.size() < kNumberEnd || answer.front() != 'N') return false;
  for (const char c : answer.substr(1, 8))
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  lastRefusalCode_ = HexFieldToInt(answer.substr(1, 8));
  const std::string text = FieldReader(answer.substr(kNumberEnd)).errorText();
  lastRefusal_ = !text.empty() ? text : "Refused by the server (error " + std::string(answer.substr(1, 8)) + ")";
  return true;
}

int16_t TVantorEngineRequests::stepDone(std::string_view answer, uint32_t failuresBefore) {
  forgetRefusal();
  // The empty answer of a failed request is no "done".
  if (transportFailedSince(failuresBefore)) return 0;
  if (answer.empty()) return -1;
  if (answer.front() == 'N') {
    if (!keptRefusal(answer)) lastRefusal_ = "Refused by the server";
    return 0;
  }
  lastRefusal_ = "Unexpected answer from the server";
  throw EWireField(lastRefusal_);
}

int16_t TVantorEngineRequests::step(std::string_view code, std::string_view payload) {
  const uint32_t before = ClientFailures();
  const std::string_view answer = xmit(code, payload);
  return stepDone(answer, before);
}

int16_t TVantorEngineRequests::streamStep(std::string_view code) {
  const uint32_t before = ClientFailures();
  const vcl::TMemoryStream* answer = ClientStreamSendReceive(code);
  FWriteStream.Clear();
  return stepDone(answer != nullptr ? streamText(*answer) : std::string_view(), before);
}

std::string_view TVantorEngineRequests::move(std::string_view code, std::string_view payload) {
  forgetRefusal();
  const uint32_t before = ClientFailures();
  const std::string_view answer = xmit(code, payload);
  if (transportFailedSince(before)) return {};
  const size_t refusal = answer.find('N');
  if (refusal != std::string_view::npos) keptRefusal(answer.substr(refusal));
  return answer;
}

}  // namespace vantor
