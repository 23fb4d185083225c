// The stand-in server's forwarding mode: it serves real tables by handing
// each table request to our own core engine (libmxe7.so through the engine
// binding), so a client can be tested on real data. Databases are folders
// named on the command line; a table is looked up by its name part only, so
// no request reaches outside those folders. One client at a time: the engine
// has one current work area for the whole process.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "standin_server.h"

namespace standin {

struct ForwarderSettings {
  // Database name (upper-case) -> folder.
  std::map<std::string, std::filesystem::path> databases;
  // With a user set, only that user and password may log in.
  std::string user;
  std::string password;
};

class TableForwarder {
 public:
  // Loads the engine; throws std::runtime_error when it cannot.
  explicit TableForwarder(ForwarderSettings settings);
  void handle(ServerSession& session, const RequestFrame& request);

 private:
  // nullopt: the request is not answered (the client does not wait).
  using Operation = std::function<std::optional<std::string>(std::string_view payload)>;

  void addNavigation();
  void addFieldReads();
  void addRecordWrites();
  void addOrders();
  void addSettings();
  void addTableOpening();
  void addFiles();
  std::optional<std::string> login(ServerSession& session, std::string_view payload);
  std::filesystem::path tablePath(std::string_view database, std::string_view file) const;

  ForwarderSettings settings_;
  std::map<std::string, Operation> operations_;
  int32_t pendingBlobResult_ = 0;
  int serialCounter_ = 0;
};

// Undoes the login scramble for ASCII text (the scramble is not one-to-one
// beyond it).
std::string unscrambleLogin(std::string_view scrambled);

}  // namespace standin
