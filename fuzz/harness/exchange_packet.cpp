// Any bytes as an exchange file's data packet: either a clear refusal
// (EDataPacket) or a packet that, written and read again, is the same
// packet, so the import never sees a half-understood questionnaire.
#include <cstdint>
#include <string>
#include <string_view>

#include "exchange/packet_xml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  surva::DataPacket packet;
  try {
    packet = surva::readDataPacket(bytes);
  } catch (const surva::EDataPacket&) {
    return 0;
  }
  const std::string written = surva::writeDataPacket(packet);
  surva::DataPacket again;
  try {
    again = surva::readDataPacket(written);
  } catch (const surva::EDataPacket&) {
    __builtin_trap();  // our own output refused
  }
  if (surva::writeDataPacket(again) != written) __builtin_trap();
  return 0;
}
