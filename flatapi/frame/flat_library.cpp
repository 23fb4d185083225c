#include "frame/flat_library.h"

#include <algorithm>

#include "access/engine_errors.h"
#include "base/text.h"
#include "os/code_page.h"

namespace flatapi {

FlatLibrary::FlatLibrary(ConnectionFactory connections, QueryFactory queries)
    : connectionFactory_(std::move(connections)), queryFactory_(std::move(queries)) {
  AddArea();
  // A missing engine is reported by the first call that needs it.
  loadEngine(errors_);
}

FlatLibrary::~FlatLibrary() {
  areas_.clear();
  current_ = nullptr;
  queries_.clear();
  connections_.clear();
  detachEngineErrors();
}

void FlatLibrary::SetFactories(ConnectionFactory connections, QueryFactory queries) {
  connectionFactory_ = std::move(connections);
  queryFactory_ = std::move(queries);
}

void FlatLibrary::Fail(std::string text, int32_t code) { errors_.report(code, currentNumber_, std::move(text)); }

// ---- Work areas ----

TMXEInterface& FlatLibrary::AddArea() {
  const std::string name = "MXEInterface_" + std::to_string(areas_.size() + 1);
  areas_.push_back(std::make_unique<TMXEInterface>(
      name, WorkAreaContext{&errors_, &connectionFactory_}));
  current_ = areas_.back().get();
  return *current_;
}

void FlatLibrary::RemoveArea(const TMXEInterface& area) {
  std::erase_if(areas_, [&](const std::unique_ptr<TMXEInterface>& a) { return a.get() == &area; });
}

void FlatLibrary::DropArea(TMXEInterface& area, TMXEInterface* previous) {
  current_ = previous;
  RemoveArea(area);
}

TMXEInterface* FlatLibrary::FindArea(int16_t number) const {
  if (number == 0) return nullptr;
  auto found = std::find_if(areas_.begin(), areas_.end(), [&](const auto& a) { return a->Number() == number; });
  return found == areas_.end() ? nullptr : found->get();
}

int16_t FlatLibrary::RelationChildNumber(int16_t number) const {
  const TMXEInterface* child = FindArea(number);
  if (child == nullptr) return number;
  // Each engine and server numbers its own work areas: the child's number
  // there names an unrelated work area, or none, anywhere else.
  if (!child->SharesHomeWith(*current_)) {
    throw EMXEInterfaceError("A relation links work areas of one engine or one server: work area " +
                             std::to_string(number) + " is not where the current one is");
  }
  return child->HomeNumber();
}

int16_t FlatLibrary::UniqueNumber(int16_t wanted, const TMXEInterface& area) const {
  const auto taken = [&](int16_t number) {
    return std::any_of(areas_.begin(), areas_.end(),
                       [&](const auto& a) { return a.get() != &area && a->Number() == number; });
  };
  if (!taken(wanted)) return wanted;
  int16_t number = 1;
  while (taken(number)) ++number;  // fewer work areas than numbers: one is free
  return number;
}

int16_t FlatLibrary::Numbered(TMXEInterface& area, int16_t result) {
  // The engine and every server count their work areas from 1 each: the
  // caller selects and closes by number, so no two may share one.
  if (result > 0) area.Renumber(UniqueNumber(result, area));
  return result > 0 ? area.Number() : result;
}

int16_t FlatLibrary::InNewArea(const std::function<int16_t(TMXEInterface&)>& open) {
  TMXEInterface* previous = current_;
  TMXEInterface& area = AddArea();
  int16_t result = 0;
  try {
    result = open(area);
  } catch (...) {
    DropArea(area, previous);
    throw;
  }
  // A failed open leaves the work area current before current, its object with it.
  if (result <= 0) {
    DropArea(area, previous);
    return result;
  }
  return Numbered(area, result);
}

int16_t FlatLibrary::Use(const char* fileName, const char* alias, int16_t openMode, int16_t tableType) {
  // An empty alias names no table: it must not hand back another one.
  if (const std::string_view aliasText = textArgument(alias); !aliasText.empty()) {
    if (const int16_t open = WorkArea(aliasText); open > 0) {
      Select(open);
      return open;
    }
  }
  const int16_t result =
      InNewArea([&](TMXEInterface& area) { return area.InternalOpen(fileName, alias, openMode, tableType); });
  if (result > 0) currentNumber_ = result;
  return result;
}

int16_t FlatLibrary::UseVB(const char* fileName, const char* alias, int16_t openMode, int16_t tableType,
                           const char* host, const char* user, const char* password, int32_t port,
                           uint8_t accessMethod, bool useCache) {
  const int16_t result = InNewArea([&](TMXEInterface& area) {
    // Without a connection client a local open does without a connection.
    if (connectionFactory_ || accessMethod != kLocalAccess) {
      area.AttachConnection(&ConnectionFor(host, port, user, password));
    }
    area.SetAccessMethod(accessMethod);
    area.SetUseCache(useCache);
    return area.InternalOpen(fileName, alias, openMode, tableType);
  });
  if (result > 0) currentNumber_ = result;
  return result;
}

int16_t FlatLibrary::Select(int16_t number) {
  if (number == 0) return 0;
  if (number == currentNumber_) return number;
  TMXEInterface* found = FindArea(number);
  if (found == nullptr) {
    Fail("No open work area has the number " + std::to_string(number));
    return 0;
  }
  const int16_t previous = static_cast<int16_t>(currentNumber_);
  currentNumber_ = number;
  current_ = found;
  return previous;
}

int16_t FlatLibrary::WorkArea(std::string_view alias) const {
  for (const auto& area : areas_) {
    if (area->Number() > 0 && area->Alias() == alias) return area->Number();
  }
  return 0;
}

const char* FlatLibrary::Alias(int16_t number) {
  for (const auto& area : areas_) {
    if (area->Number() == number) return area->Alias().c_str();
  }
  Fail("No work area has the number " + std::to_string(number));
  return nullptr;
}

void FlatLibrary::Close() {
  if (currentNumber_ == 0) return;
  // The current object, unless a table definition stands in for it.
  TMXEInterface* area =
      current_->Number() == currentNumber_ ? current_ : FindArea(static_cast<int16_t>(currentNumber_));
  if (area == nullptr) return;
  // The work area goes whatever its server answered; what failed is
  // reported once it is gone.
  FirstFailure failure;
  failure.run([&] { area->Close(); });
  RemoveArea(*area);
  currentNumber_ = 0;
  // No work area is current now: the exports act on a fresh unopened object.
  // Unopened objects left from before can never be selected again.
  std::erase_if(areas_, [](const auto& a) { return a->Number() == 0 && !a->IsOpen(); });
  AddArea();
  failure.raise();
}

int32_t FlatLibrary::CloseAll() {
  // One work area whose server fails its close must not keep the others
  // open: each is closed, all are freed, and the first failure is reported.
  FirstFailure failure;
  for (const auto& area : areas_) {
    if (area->Number() > 0) failure.run([&] { area->Close(); });
  }
  areas_.clear();
  currentNumber_ = 0;
  AddArea();
  failure.raise();
  return static_cast<int32_t>(areas_.size());
}

int16_t FlatLibrary::CreateNew(const char* fileName, const char* alias, int16_t tableType, int16_t fieldCount) {
  if (current_->Number() <= 0) return Numbered(*current_, current_->CreateNew(fileName, alias, tableType, fieldCount));
  return InNewArea([&](TMXEInterface& area) { return area.CreateNew(fileName, alias, tableType, fieldCount); });
}

std::string FlatLibrary::VerifyAlias(const char* field) {
  std::string name(textArgument(field));
  const size_t arrow = name.find("->");
  if (arrow == std::string::npos) return name;
  if (const int16_t area = WorkArea(os::toUpper(name.substr(0, arrow))); area > 0) {
    Select(area);
    return name.substr(arrow + 2);
  }
  return name;
}

// ---- Connections ----

ServerConnection& FlatLibrary::CreateConnection(const std::string& host, int32_t port, const std::string& user,
                                                const std::string& password) {
  if (!connectionFactory_) throw ENotAvailable(kNoConnectionClient);
  std::unique_ptr<ServerConnection> connection = connectionFactory_();
  connection->SetHost(host);
  connection->SetPort(port);
  connection->SetUser(user);
  connection->SetPassword(password);
  connection->SetTriggers(false);  // no polling for server pushes
  ServerConnection& made = *connection;
  const int32_t handle = connections_.add(std::move(connection));
  made.SetName("FConn_" + std::to_string(handle));
  return made;
}

ServerConnection& FlatLibrary::ConnectionFor(const char* host, int32_t port, const char* user,
                                             const char* password) {
  const std::string hostText(textArgument(host));
  const std::string userText(textArgument(user));
  const std::string passwordText(textArgument(password));
  // A connection is shared only with a caller who would log in the same way:
  // same host, port, user and password.
  ServerConnection* found = nullptr;
  if (!trimBlanks(hostText).empty()) {
    connections_.forEach([&](ServerConnection& c) {
      if (found == nullptr && c.Host() == hostText && c.Port() == port &&
          os::equalsIgnoringCase(c.User(), userText) && c.Password() == passwordText) {
        found = &c;
      }
    });
  }
  return found != nullptr ? *found : CreateConnection(hostText, port, userText, passwordText);
}

int32_t FlatLibrary::InitConnection() {
  ServerConnection& connection = CreateConnection("127.0.0.1", 8121, "", "");
  return connections_.handleOf(&connection);
}

ServerConnection* FlatLibrary::FindConnection(int32_t handle) {
  ServerConnection* connection = connections_.find(handle);
  if (connection == nullptr) Fail("No connection has the handle " + std::to_string(handle));
  return connection;
}

void FlatLibrary::UnInitConnection(int32_t handle) {
  std::unique_ptr<ServerConnection> connection = connections_.remove(handle);
  if (!connection) {
    Fail("No connection has the handle " + std::to_string(handle));
    return;
  }
  // Nobody may use it once it is gone.
  for (const auto& area : areas_) area->ForgetConnection(connection.get());
  std::vector<SqlQuery*> users;
  queries_.forEach([&](SqlQuery& query) {
    if (query.Connection() == connection.get()) users.push_back(&query);
  });
  // Freed before its queries forget it: an open one closes its statement
  // through it while it still stands.
  connection.reset();
  for (SqlQuery* query : users) query->SetConnection(nullptr);
}

// ---- Queries ----

int32_t FlatLibrary::InitQuery() {
  if (!queryFactory_) throw ENotAvailable(kNoQueryDataset);
  std::unique_ptr<SqlQuery> query = queryFactory_();
  SqlQuery& made = *query;
  const int32_t handle = queries_.add(std::move(query));
  made.SetName("VantorQuery_" + std::to_string(handle));
  made.SetAccessMethod(kLocalAccess);
  return handle;
}

void FlatLibrary::UnInitQuery(int32_t handle) {
  if (!queries_.remove(handle)) Fail("No query has the handle " + std::to_string(handle));
}

SqlQuery* FlatLibrary::FindQuery(int32_t handle) {
  SqlQuery* query = queries_.find(handle);
  if (query == nullptr) Fail("No query has the handle " + std::to_string(handle));
  return query;
}

FlatLibrary& library() {
  static FlatLibrary state;
  return state;
}

}  // namespace flatapi
