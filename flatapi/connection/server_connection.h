// What the flat interface needs of a connection to a database server (the
// connection client's TVantorConnection): the properties the kr_con_ exports
// set and read, its activation (connect and log in, log out and disconnect),
// and the requests that serve a work area in server access. An adapter over
// the connection client implements it (vantor_connection_adapter.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "access/table_access.h"

namespace vantor {
class TVantorConnection;
}

namespace flatapi {

// The requests of a work area on a server: the table operations of local
// access (vn_<Name>, with the engine's argument order; where the server
// answers a truth value the adapter returns -1 or 0) and the few requests
// that local access emulates.
class ServerTableRequests : public TableAccess {
 public:
  // The structure as text lines, five per field: name, type, and width,
  // decimals and 1-based offset as hexadecimal digits.
  virtual std::string GetStructure() = 0;
  virtual int32_t GetRowNo() = 0;
  virtual int32_t GoToRow(int32_t row) = 0;
  virtual int32_t GoSkip(int32_t row, int32_t count) = 0;
  virtual int32_t GetTableType(const char* databaseName, const char* tableName) = 0;

  // The field names (upper case, in their order) of the table of the work
  // area selected last on this connection, told by that work area at each
  // select; null when it knows none. A read or write of a field that table
  // does not have is refused as the engine refuses it for a local table
  // (1500), before any request: the server's engine would answer an empty
  // value and report its refusal to nobody.
  void ServeFieldsOf(const std::shared_ptr<const std::vector<std::string>>& names) {
    if (servedFields_ != names) servedFields_ = names;
  }

 protected:
  std::shared_ptr<const std::vector<std::string>> servedFields_;
};

class ServerConnection {
 public:
  virtual ~ServerConnection() = default;

  // The component's name, used in the texts of its failures.
  virtual void SetName(const std::string& name) = 0;

  virtual const std::string& Host() const = 0;
  virtual void SetHost(const std::string& host) = 0;
  virtual int32_t Port() const = 0;
  virtual void SetPort(int32_t port) = 0;
  // Kept upper-cased.
  virtual const std::string& User() const = 0;
  virtual void SetUser(const std::string& user) = 0;
  virtual const std::string& Password() const = 0;
  virtual void SetPassword(const std::string& password) = 0;
  virtual const std::string& ServerName() const = 0;
  virtual void SetServerName(const std::string& name) = 0;
  virtual const std::string& GroupName() const = 0;
  virtual void SetGroupName(const std::string& name) = 0;
  // Whether the connection polls the server for pushes.
  virtual void SetTriggers(bool on) = 0;

  virtual bool Active() const = 0;
  // Connects and logs in, or logs out and disconnects; throws on failure.
  virtual void SetActive(bool on) = 0;

  // The requests of work areas on this connection.
  virtual ServerTableRequests& TableRequests() = 0;

  // The connection client behind it, through which queries run their SQL
  // steps and server procedures are called; null when there is none.
  virtual vantor::TVantorConnection* Client() { return nullptr; }
};

}  // namespace flatapi
