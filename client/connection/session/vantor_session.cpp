/*
 * Opens and closes the server session and keeps the login state in step with the link.
 * SetActive(true) connects, resets the work area and, when a user name is set, logs in by sending
 * the scrambled fixed-width LoginRequest. A 'Y' answer sets FLogged and passes the compression
 * password to SetPackName. Each failure on the way disconnects and is reported through
 * ClientError, with loginFailure_ carrying the reason Login found. SetActive(false), the
 * destructor and ConnectionLost undo the session, and OnLogin and OnLogout tell listeners the
 * outcome.
 */
#include "session/vantor_session.h"

#include "frames/wire_fields.h"
#include "session/login_scramble.h"

namespace vantor {
namespace {

// Every text field of the login request is this wide; the logout request's user field is narrower.
constexpr size_t kLoginFieldWidth = 255;
constexpr size_t kLogoutUserWidth = 10;

// A login value in its field; a longer one is refused with the field's name
// (never its content).
std::string loginField(const std::string& value, const char* what) {
  if (value.size() > kLoginFieldWidth)
    throw EWireField(std::string("The ") + what + " is longer than " + std::to_string(kLoginFieldWidth) +
                     " characters");
  return PadRight(value, kLoginFieldWidth);
}

}  // namespace

TVantorSession::TVantorSession() {
  fsHost = "127.0.0.1";
  fiPort = kDefaultPort;
}

TVantorSession::~TVantorSession() {
  try {
    SetActive(false);
  } catch (...) {
  }
  FTimer.SetEnabled(false);
}

// Each text part is a padded 255-character field, so an over-long value throws EWireField before
// anything is sent.
std::string TVantorSession::LoginRequest() const {
  return loginField(fsPassword, "password") + loginField(fsUser, "user name") +
         loginField(FCompressionPassword, "compression password") + IntToDecField(FCompressionLevel) +
         BoolToYN(FCompression) + IntToDecField(FConnType) + loginField(FServerName, "server name") +
         loginField(FGroupName, "group name");
}

void TVantorSession::SetActive(bool Value) {
  // Nothing happens when the connection is already in the requested state.
  if (Value == Connected()) return;
  if (!Value) {
    FTimer.SetEnabled(false);
    if (FLogged) Logout();
    Disconnect();
    nCurWorkArea = 0;
    return;
  }
  bool accepted = true;
  // The reason is cleared so that one from an earlier attempt cannot appear in this attempt's
  // report.
  loginFailure_.clear();
  try {
    Connect();
    nCurWorkArea = 0;
    if (!fsUser.empty()) accepted = Login();
  } catch (const EWireField& e) {
    // An EWireField, such as an over-long login field, is reported with its own message.
    Disconnect();
    ClientError("VantorConnection.SetActive", e.what());
    return;
  } catch (...) {
    Disconnect();
    // A server that took the connection but whose login exchange failed
    // (an answer under another code, one that does not unpack, none in
    // time) was found: the report says what went wrong instead.
    ClientError("VantorConnection.SetActive", !loginFailure_.empty() ? "Login failed at " + fsHost + ": " + loginFailure_
                                                                     : "No Vantor Database Server found at " + fsHost);
    return;
  }
  if (!accepted) {
    Disconnect();
    ClientError("VantorConnection.SetActive",
                !loginFailure_.empty() ? "Login failed at " + fsHost + ": " + loginFailure_ : "Login not accepted");
    return;
  }
  // The timer is restored only after a successful connect and an accepted login.
  RestoreTimer();
}

bool TVantorSession::Login() {
  FLogged = false;
  loginFailure_.clear();
  if (!Connected()) return false;
  const std::string request = LoginScramble(LoginRequest());
  // A failure that was told through ClientError without throwing shows as a change in this count,
  // and its text becomes the login failure.
  const uint32_t failures = ClientFailures();
  std::string answer;
  try {
    answer = ClientXmitTellingName("0464", request, FCompressionPassword);
  } catch (const EVantorConnectionError&) {
    loginFailure_ = LastClientFailure();
    throw;
  }
  if (ClientFailures() != failures) loginFailure_ = LastClientFailure();
  if (answer.starts_with('Y')) {
    FLogged = true;
    SetPackName(FCompressionPassword);
    if (OnLogin) OnLogin(*this, true, "");
  } else {
    Logout();
    // The reason is the answer after its first character, trimmed. An empty answer gives an empty
    // reason without calling substr(1) past the end.
    if (OnLogin) OnLogin(*this, false, std::string(TrimField(std::string_view(answer).substr(answer.empty() ? 0 : 1))));
  }
  return FLogged;
}

void TVantorSession::Logout() {
  FLogged = false;
  // A user name longer than the logout field cannot be sent; the server
  // ends the session when the socket closes.
  if (Connected() && fsUser.size() <= kLogoutUserWidth) {
    try {
      ClientXmit("0465", PadRight(fsUser, kLogoutUserWidth), true);
    } catch (const EVantorConnectionError&) {
      // The connection is going away: a failed goodbye changes nothing.
    }
  }
  if (OnLogout) OnLogout(*this);
}

void TVantorSession::ConnectionLost() {
  // The flag is read before it is cleared so OnLogout fires only when a login was active.
  const bool wasLogged = FLogged;
  FLogged = false;
  nCurWorkArea = 0;
  TVantorFrameClient::ConnectionLost();
  if (wasLogged && OnLogout) OnLogout(*this);
}

std::string TVantorSession::GetConnectionID() {
  if (!Connected()) return "0000";
  try {
    const std::string answer = ClientXmit("0459", "", true);
    // A shorter identifier is padded with leading zeros into FSerial, so "7" becomes "0007", while
    // the unpadded answer is returned. An empty answer leaves FSerial as it was, and a longer one
    // ends in ClientError and an empty result.
    if (answer.size() > 4) throw EWireField("Connection identifier longer than 4 characters");
    if (!answer.empty()) FSerial = std::string(4 - answer.size(), '0') + answer;
    return answer;
  } catch (...) {
    ClientError("VantorConnection.GetConnectionID", "GetConnectionID");
    return {};
  }
}

std::string TVantorSession::GetServerName() {
  try {
    return ClientXmit("0053", "", true);
  } catch (...) {
    ClientError("VantorConnection.ServerName", "ServerName");
    return {};
  }
}

void TVantorSession::SetCompressionPassword(const std::string& Value) {
  // An unchanged value or a closed connection sends nothing and leaves FCompressionPassword as it
  // is.
  if (Value == FCompressionPassword || !Connected()) return;
  const std::string answer =
      ClientXmitTellingName("0629", LoginScramble(loginField(Value, "compression password")), Value);
  // Only an answer of exactly "Y" stores the new password and hands it to SetPackName.
  if (answer != "Y") return;
  FCompressionPassword = Value;
  SetPackName(Value);
}

}  // namespace vantor
