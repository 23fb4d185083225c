// The connection's state above the frames: activation (connect and log in),
// deactivation, the login and logout requests, the connection identifier,
// the compression password, the datasets that use the connection, client-side
// transaction bookkeeping and the relay queries.
//
// States: disconnected -> connected (socket open) -> logged in. A refused
// login is reported as such ("Login not accepted") and leaves the connection
// disconnected; a lost connection forgets the login and the server's current
// work area, so nothing of an earlier session is taken for true after a
// reconnect. Login data is never logged.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "frames/frame_client.h"
#include "server_api/connection_user.h"
#include "server_api/server_connection.h"
#include "streams/stream_bytes.h"

namespace vantor {

// The session is where the connection becomes a ServerConnection: the
// layers above it implement that interface's requests.
class TVantorSession : public TVantorFrameClient, public ServerConnection {
 public:
  using TSocketConnectionLoginEvent =
      std::function<void(TVantorSession& sender, bool loginAccepted, const std::string& msg)>;
  using TSocketConnectionLogoutEvent = std::function<void(TVantorSession& sender)>;

  static constexpr char kVersion[] = "VantorConnection 7.1.0.3";
  static constexpr int32_t kDefaultPort = 8121;

  TVantorSession();
  ~TVantorSession() override;

  // Connects and, when User is set, logs in (true); logs out and disconnects
  // (false). Failures are reported with context "VantorConnection.SetActive":
  // "Login not accepted" for a refused login, "No Vantor Database Server
  // found at <host>" when no server takes the connection, and "Login failed
  // at <host>: <why>" when the login's exchange failed (an answer under
  // another request's code, one that does not unpack, none in time).
  virtual void SetActive(bool Value);
  bool Active() const { return Connected(); }

  // Sends the login request; true when the server accepts it, and packed
  // frames then travel under CompressionPassword, which the login told it.
  // A refusal logs out and reports the server's text through OnLogin.
  // Raises EWireField when a login value is longer than its field.
  bool Login();
  // Sends the logout request (when connected) and fires OnLogout.
  void Logout();
  bool Logged() const noexcept { return FLogged; }

  // Asks the server for this connection's identifier, which every later
  // request header carries; "0000" when not connected, empty after a failure.
  std::string GetConnectionID();
  // The server's name; empty after a failure.
  std::string GetServerName();

  const std::string& CompressionPassword() const noexcept { return FCompressionPassword; }
  // Tells the server a new entry name for packed frames; kept only when the
  // server answers "Y" (nothing happens while disconnected), and from then
  // on requests are packed and answers unpacked under it.
  void SetCompressionPassword(const std::string& Value);
  int32_t CompressionLevel() const noexcept { return FCompressionLevel; }

  bool Connected() const override { return TVantorFrameClient::Connected(); }
  const std::string& User() const override { return fsUser; }
  const std::string& Password() const override { return fsPassword; }

  // Datasets that use this connection (not owned).
  void AddDataSetToList(TVantorConnectionUser* ds) override;
  void RemoveDataSetFromList(TVantorConnectionUser* ds) override;
  const std::vector<TVantorConnectionUser*>& DataSets() const noexcept { return FDataSets; }
  // Closes every active dataset, in list order; failures are ignored.
  void CloseDataSets();
  // Closes the datasets and has each of them let go of the connection. The
  // connection's most derived class runs it first when it is destroyed,
  // while every request a closing table may send still works.
  void ReleaseDataSets();
  // Opens every table of the list that is not open; an EConnectionUserError
  // is shown to the user and the next table follows; other failures pass.
  void OpenDataSets();

  // Client-side bookkeeping only (server transactions are vn_tps_ requests).
  int32_t StartTransaction();
  int32_t Commit();
  int32_t RollBack();
  vcl::TMemoryStream& TransStream() noexcept { return FTransStream; }
  const std::vector<std::string>& TransList() const noexcept { return FTransList; }

  // Relay queries: each connects to Host:Port without logging in and
  // disconnects again at the end.
  bool IsServerConnectedToRelay();
  vcl::TMemoryStream* GetServerListFromRelay();

  const std::string& Version() const noexcept { return FVersion; }
  void SetVersion(const std::string&) noexcept {}
  const std::string& ServerName() const noexcept { return FServerName; }
  void SetServerName(std::string value) { FServerName = std::move(value); }
  const std::string& GroupName() const noexcept { return FGroupName; }
  void SetGroupName(std::string value) { FGroupName = std::move(value); }
  int32_t ConnType() const noexcept { return FConnType; }
  void SetConnType(int32_t value) noexcept { FConnType = value; }
  const std::string& DataBaseName() const noexcept override { return FDataBaseName; }
  void SetDataBaseName(std::string value) override { FDataBaseName = std::move(value); }
  const std::string& SQLDataPath() const noexcept { return FSQLDataPath; }
  void SetSQLDataPath(std::string value) { FSQLDataPath = std::move(value); }
  // The work area the server has current for this connection, as far as
  // the client knows (0: none).
  uint16_t CurrentWorkArea() const noexcept { return nCurWorkArea; }

  TSocketConnectionLoginEvent OnLogin;
  TSocketConnectionLogoutEvent OnLogout;

 protected:
  void ConnectionLost() override;
  // The login request before scrambling.
  std::string LoginRequest() const;

  std::vector<TVantorConnectionUser*> FDataSets;
  std::string FCompressionPassword = kDefaultPackName;
  int32_t FCompressionLevel = 6;
  std::string FSQLDataPath;
  std::vector<std::string> FTransList;
  vcl::TMemoryStream FTransStream;
  uint16_t nCurWorkArea = 0;
  bool FLogged = false;
  std::string FVersion = kVersion;
  std::string FDataBaseName;
  std::string FServerName;
  std::string FGroupName;
  int32_t FConnType = 0;
  // Why the last login's exchange failed; empty when it came through.
  std::string loginFailure_;
};

}  // namespace vantor
