// Questions to a relay: is a server of this name and group connected to it,
// and which servers does it know. A relay is asked without logging in.
#include "frames/wire_fields.h"
#include "session/vantor_session.h"

namespace vantor {

bool TVantorSession::IsServerConnectedToRelay() {
  if (Connected()) ConnectionLost();
  const std::string request = PadRight(FServerName, 255) + PadRight(FGroupName, 255);
  Connect();
  bool connected = false;
  try {
    connected = std::string_view(ClientXmit("0648", request, true)).starts_with('Y');
  } catch (...) {
    ConnectionLost();
    throw;
  }
  ConnectionLost();
  return connected;
}

vcl::TMemoryStream* TVantorSession::GetServerListFromRelay() {
  if (Connected()) ConnectionLost();
  try {
    Connect();
    ClientStreamReceive("0649", FGroupName);
    ConnectionLost();
    FReadStream.SetPosition(0);
    return &FReadStream;
  } catch (...) {
    ConnectionLost();
    ClientError("VantorConnection.GetServerListFromRelay", "GetServerListFromRelay");
    return nullptr;
  }
}

}  // namespace vantor
