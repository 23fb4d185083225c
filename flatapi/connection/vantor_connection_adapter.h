// Connections of the flat interface over the connection client
// TVantorConnection: its properties, its activation and the requests of
// work areas on it. The factory the library is built with makes these.
#pragma once

#include "connection/server_connection.h"
#include "connection/server_table_requests.h"
#include "vantor_connection.h"

namespace flatapi {

class VantorConnectionAdapter final : public ServerConnection {
 public:
  VantorConnectionAdapter();

  void SetName(const std::string& name) override { name_ = name; }
  const std::string& Host() const override { return connection_.Host(); }
  void SetHost(const std::string& host) override { connection_.SetHost(host); }
  int32_t Port() const override { return connection_.Port(); }
  void SetPort(int32_t port) override { connection_.SetPort(port); }
  const std::string& User() const override { return connection_.User(); }
  void SetUser(const std::string& user) override { connection_.SetUser(user); }
  const std::string& Password() const override { return connection_.Password(); }
  void SetPassword(const std::string& password) override { connection_.SetPassword(password); }
  const std::string& ServerName() const override { return connection_.ServerName(); }
  void SetServerName(const std::string& name) override { connection_.SetServerName(name); }
  const std::string& GroupName() const override { return connection_.GroupName(); }
  void SetGroupName(const std::string& name) override { connection_.SetGroupName(name); }
  void SetTriggers(bool on) override { connection_.SetTriggers(on); }

  bool Active() const override { return connection_.Active(); }
  // Connects and logs in, or logs out; a refused login or an unreachable
  // server throws the connection's report.
  void SetActive(bool on) override { connection_.SetActive(on); }

  ServerTableRequests& TableRequests() override { return requests_; }
  vantor::TVantorConnection* Client() override { return &connection_; }

 private:
  std::string name_;
  vantor::TVantorConnection connection_;
  ServerTableRequestsOver requests_{connection_};
};

}  // namespace flatapi
