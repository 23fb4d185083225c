// The stand-in server's forwarding mode: it serves real tables by running
// each request's operation on our own core engine (libmxe7.so through the
// engine binding), so a client can be tested on real data. Every request
// code the connection client sends has an answer here: the operation's
// result, or the protocol's failure answer (N, 0, an empty text or list)
// for what a stand-in does not offer (SQL statements, server procedures,
// relays, transactions, the server's own file system).
//
// Databases are folders named on the command line; every file name a
// request carries is reduced to its name part and looked up in the folder
// of its database (or of the table it acts on), so no request reaches
// outside those folders. One client at a time: the engine has one current
// work area for the whole process.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "standin_server.h"

namespace standin {

class PayloadFields;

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

  // The request codes with an answer of their own (for the tests that
  // check the list against the client's).
  std::vector<std::string> answeredCodes() const;

 private:
  // nullopt: the request is not answered (the client does not wait).
  using Operation = std::function<std::optional<std::string>(std::string_view payload)>;

  void addNavigation();
  void addPaging();
  void addFieldReads();
  void addRecordWrites();
  void addOrders();
  void addIndexFiles();
  void addQueries();
  void addSettings();
  void addTableOpening();
  void addTableFiles();
  void addServerFiles();
  void addRefusedRequests();
  // Puts the engine's refusal behind the value answers of the operations
  // added before it (reported_values.cpp).
  void addReportsBehindValues();
  std::optional<std::string> login(ServerSession& session, std::string_view payload);

  // The folder of a database; throws for an unknown one.
  const std::filesystem::path& databaseFolder(std::string_view database) const;
  // `file`'s name part in the folder of `database`.
  std::filesystem::path tablePath(std::string_view database, std::string_view file) const;
  // The same for the next two fields of a request, database and file name
  // (each padded to 255).
  std::filesystem::path databaseFile(PayloadFields& fields) const;
  // `file`'s name part in the folder of the current work area's table
  // (the first database when no table is open): where a table operation
  // that names a file (an index, a copy, a source) finds or makes it.
  std::filesystem::path areaFile(std::string_view file) const;
  // The block request's steps (see there). Puts the engine on the key of
  // record `recNo` (its first, in a tag that holds it twice) and returns
  // the key's ordinal.
  int32_t goToRecordKey(int32_t recNo);
  // Puts the engine on the first key (step 1) or the last (-1) of the
  // order; that key's ordinal.
  int32_t goToEnd(int step);
  // Remembers the folder of a work area the client opened or made.
  void opened(int16_t area, const std::filesystem::path& folder);
  // Makes the area the client believes current the engine's current one
  // again after a request that moved the engine elsewhere (an open, a
  // table definition): the client selects an area only when it believes
  // another one current, and only a select or a full opening change what it
  // believes.
  void restoreClientArea();

  ForwarderSettings settings_;
  std::map<std::string, Operation> operations_;
  std::map<int16_t, std::filesystem::path> areaFolders_;
  int16_t currentArea_ = 0;  // the area the client believes current
  int16_t definingArea_ = 0;  // the table being defined field by field
  int32_t pendingBlobResult_ = 0;
  // The keys the last block served records on, in order, while no other
  // request came since: the engine still stands on the last of them, or
  // the block ended at the end of the order (`atEnd`).
  struct FetchedKey {
    int32_t recNo;
    int32_t ordinal;
  };
  struct LastFetch {
    int16_t area = 0;
    int step = 0;
    std::vector<FetchedKey> keys;
    bool atEnd = false;
  };
  LastFetch lastFetch_;
  int serialCounter_ = 0;
  std::string user_;
};

// The answer of a step that writes or maintains the table: `step` runs it
// on the engine and gives the engine's result. Nothing when it was done;
// its refusal (refusalAnswer) when it failed, as the client reads it.
std::string stepAnswer(const std::function<int(void)>& step);
// What the engine reported since ForgetEngineReports as a refusal: "N", the
// first report's error number (8 hex digits) and its text. A step whose
// answer is a number (a new record, a new order) puts it behind that
// number when the number says the step failed.
std::string refusalAnswer();

// Whether the engine reported anything since ForgetEngineReports: a move
// (go, top, bottom, skip, seek, locate) it reported on was not made, and
// the client hears the refusal instead of taking where the engine stopped
// for the answer.
bool engineReported();
// The answer of a move that answers nothing: nothing when it was made, its
// refusal when the engine reported.
std::string moveAnswer(const std::function<void(void)>& move);

// Undoes the login scramble for ASCII text (the scramble is not one-to-one
// beyond it).
std::string unscrambleLogin(std::string_view scrambled);

}  // namespace standin
