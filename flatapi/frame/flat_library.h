// The state of the flat interface library, one object for the process: the
// list of work-area objects with the current one and its number, the lists
// of connections and queries that give them their handles, the last-error
// channel and the texts that exports hand out. It is made by the first call
// into the library and torn down when the library is unloaded, before the
// core engine and the other libraries it loaded are let go.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/failure.h"
#include "base/text_results.h"
#include "connection/connection_factory.h"
#include "frame/handle_list.h"
#include "query/query_factory.h"
#include "workarea/work_area.h"

namespace flatapi {

class FlatLibrary {
 public:
  // Creates the first, unopened work-area object and loads the core engine.
  FlatLibrary(ConnectionFactory connections = builtInConnectionFactory(),
              QueryFactory queries = builtInQueryFactory());
  // Frees work areas (without closing them in the engine), queries and connections.
  ~FlatLibrary();
  FlatLibrary(const FlatLibrary&) = delete;
  FlatLibrary& operator=(const FlatLibrary&) = delete;

  // Replaces how connections and queries are made (a test's stand-ins).
  void SetFactories(ConnectionFactory connections, QueryFactory queries);

  ErrorChannel& Errors() { return errors_; }
  TextResults& Texts() { return texts_; }

  // Reports a failure of the library itself, or one with the engine's `code`.
  void Fail(std::string text, int32_t code = KR_ERROR_LIBRARY);

  // ---- Work areas ----
  // The object every work-area export acts on; never null.
  TMXEInterface& Current() { return *current_; }
  int32_t CurrentNumber() const { return currentNumber_; }
  // The object with this number (no two open ones share one), null for none.
  TMXEInterface* FindArea(int16_t number) const;
  // The number the engine or the server knows the child `number` of a
  // relation from the current work area by; `number` itself when no work
  // area of the library has it. Throws for a child that is not where the
  // current work area is (local beside a server's, or on another server).
  int16_t RelationChildNumber(int16_t number) const;
  size_t AreaCount() const { return areas_.size(); }

  int16_t Use(const char* fileName, const char* alias, int16_t openMode, int16_t tableType);
  int16_t UseVB(const char* fileName, const char* alias, int16_t openMode, int16_t tableType, const char* host,
                const char* user, const char* password, int32_t port, uint8_t accessMethod, bool useCache);
  int16_t Select(int16_t number);
  int16_t WorkArea(std::string_view alias) const;
  const char* Alias(int16_t number);
  // Close the current work area, or all of them, and free them even when a
  // close fails; the first failure is raised once they are gone.
  void Close();
  int32_t CloseAll();
  // Starts a table definition in the current object, or in a new one made
  // current when the current object holds a work area (which stays in the
  // list, so it can still be selected and closed). The current number stays.
  int16_t CreateNew(const char* fileName, const char* alias, int16_t tableType, int16_t fieldCount);
  // The field name of "ALIAS->FIELD" (selecting that alias's work area when
  // it is open under the upper-cased alias), else the whole argument.
  std::string VerifyAlias(const char* field);

  // ---- Connections ----
  int32_t InitConnection();
  void UnInitConnection(int32_t handle);
  // The connection of a handle; reported and null when there is none.
  ServerConnection* FindConnection(int32_t handle);
  int32_t ConnectionHandle(const ServerConnection* connection) const { return connections_.handleOf(connection); }
  HandleList<ServerConnection>& Connections() { return connections_; }

  // ---- Queries ----
  int32_t InitQuery();
  void UnInitQuery(int32_t handle);
  // The query of a handle; reported and null when there is none.
  SqlQuery* FindQuery(int32_t handle);
  HandleList<SqlQuery>& Queries() { return queries_; }

 private:
  TMXEInterface& AddArea();
  // Runs `open` on a new object made current; when it fails (0 or below, or
  // a throw) the object is freed and the one current before is current again.
  int16_t InNewArea(const std::function<int16_t(TMXEInterface&)>& open);
  // The number of `area` after an open that answered `result`: a number no
  // other work area has (`result` itself where it is free); 0 or below as
  // answered when the open failed.
  int16_t Numbered(TMXEInterface& area, int16_t result);
  int16_t UniqueNumber(int16_t wanted, const TMXEInterface& area) const;
  void DropArea(TMXEInterface& area, TMXEInterface* previous);
  void RemoveArea(const TMXEInterface& area);
  ServerConnection& ConnectionFor(const char* host, int32_t port, const char* user, const char* password);
  ServerConnection& CreateConnection(const std::string& host, int32_t port, const std::string& user,
                                     const std::string& password);

  ErrorChannel errors_;
  TextResults texts_;
  ConnectionFactory connectionFactory_;
  QueryFactory queryFactory_;

  HandleList<ServerConnection> connections_;
  HandleList<SqlQuery> queries_;
  std::vector<std::unique_ptr<TMXEInterface>> areas_;
  TMXEInterface* current_ = nullptr;
  int32_t currentNumber_ = 0;
};

// The library's one state, made on first use.
FlatLibrary& library();

}  // namespace flatapi
