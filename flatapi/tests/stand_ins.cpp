/*
 * Implements the pieces of the header whose code is not inline. The scripted table records each
 * request by name and answers from its answers map. The connection counts constructions and frees
 * and can refuse to log in. The query serves two fixed rows from the cursor row_, where 0 lies
 * before the first row and 3 past the last.
 */
#include "stand_ins.h"

#include <type_traits>

#include "os/code_page.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace flat_test {

// Shared by every FakeConnection, so a test can compare how many were made and freed.
int FakeConnection::made = 0;
int FakeConnection::freed = 0;

// Every request is recorded first. Integral results come from answers, with 0 for an unknown name;
// const char* results are "", other non-void types are default-built, and void requests are only
// recorded.
template <typename T>
T ScriptedServerTable::reply(const char* request) {
  requests.emplace_back(request);
  if constexpr (std::is_integral_v<T>) {
    auto answer = answers.find(request);
    return answer == answers.end() ? T{0} : static_cast<T>(answer->second);
  } else if constexpr (std::is_same_v<T, const char*>) {
    return "";
  } else if constexpr (!std::is_void_v<T>) {
    return T{};
  }
}

// Expands to one override for each operation the list names, each answering under its own name
// through the stringized name.
#define FLAT_TEST_REPLY(result, name, params, args) \
  result ScriptedServerTable::name params { return reply<result>(#name); }
FLAT_TABLE_OPERATIONS(FLAT_TEST_REPLY)
#undef FLAT_TEST_REPLY

std::string ScriptedServerTable::GetMemo(const char* field, int16_t lineWidth) {
  requests.emplace_back("GetMemo");
  return "server memo";
}

int16_t ScriptedServerTable::GetRecord(void* buffer, int32_t capacity) { return reply<int16_t>("GetRecord"); }
int32_t ScriptedServerTable::GetBlob(const char* field, void* buffer, int32_t capacity) {
  return reply<int32_t>("GetBlob");
}
void ScriptedServerTable::DBRlockList(int32_t* list, int32_t cells) { reply<void>("DBRlockList"); }
int16_t ScriptedServerTable::PutRecord(const void* record, int32_t size) { return reply<int16_t>("PutRecord"); }

std::string ScriptedServerTable::GetStructure() {
  requests.emplace_back("GetStructure");
  return " name \r\nC\r\nA\r\n0\r\n2\r\n";
}

int32_t ScriptedServerTable::GetRowNo() { return reply<int32_t>("GetRowNo"); }
int32_t ScriptedServerTable::GoToRow(int32_t row) {
  // The throw comes before reply, so a failed GoToRow is not recorded in requests.
  if (!failGoToRow.empty()) throw std::runtime_error(failGoToRow);
  return reply<int32_t>("GoToRow");
}
int32_t ScriptedServerTable::GoSkip(int32_t row, int32_t count) { return reply<int32_t>("GoSkip"); }
int32_t ScriptedServerTable::GetTableType(const char* databaseName, const char* tableName) {
  return reply<int32_t>("GetTableType");
}

// The user name is stored upper-cased.
void FakeConnection::SetUser(const std::string& user) { user_ = os::toUpper(user); }

void FakeConnection::SetActive(bool on) {
  // Only turning on can be refused; turning off always succeeds.
  if (on && !refuseLogin.empty()) throw std::runtime_error(refuseLogin);
  active_ = on;
}

void FakeQuery::Open() {
  // A scripted failure leaves lastError_ at its stale text, while an empty statement first sets
  // the error it throws.
  if (!failWith.empty()) throw std::runtime_error(failWith);
  if (sql_.empty()) {
    lastError_ = "No SQL statement available";
    throw std::runtime_error(lastError_);
  }
  // A positive handle is what requireOpen checks for; the cursor starts on row 1.
  openHandle_ = 17;
  row_ = 1;
}

void FakeQuery::ExecSQL() {
  if (!failWith.empty()) throw std::runtime_error(failWith);
}

void FakeQuery::requireOpen() const {
  if (openHandle_ <= 0) throw std::runtime_error("Cannot perform this operation on a closed table");
}

std::string FakeQuery::ParamAsString(const std::string& name) {
  const flatapi::SqlParamValue& value = params.at(name);
  // at throws for an unknown name. A value that is not a string reads as an empty string here,
  // while the other getters throw on a wrong type.
  return std::holds_alternative<std::string>(value) ? std::get<std::string>(value) : std::string();
}

int32_t FakeQuery::ParamAsInteger(const std::string& name) { return std::get<int32_t>(params.at(name)); }
bool FakeQuery::ParamAsBoolean(const std::string& name) { return std::get<bool>(params.at(name)); }
double FakeQuery::ParamAsFloat(const std::string& name) { return std::get<double>(params.at(name)); }

int32_t FakeQuery::MoveBy(int32_t distance) {
  const int32_t from = row_;
  // The row is clamped to 1..2 and the distance actually moved is returned. For example, MoveBy(5)
  // from row 1 ends on row 2 and returns 1.
  row_ = std::max(1, std::min(2, row_ + distance));
  return row_ - from;
}

const std::string& FakeQuery::FieldName(int32_t field) {
  // Field numbers are 1-based, and only 1 and 2 exist.
  static const std::string names[] = {"NAME", "NOTES"};
  return names[field - 1];
}

const std::string& FakeQuery::FieldType(int32_t field) {
  static const std::string types[] = {"C", "M"};
  return types[field - 1];
}

std::string FakeQuery::FieldAsString(int32_t field) {
  requireOpen();
  // Row 1 gives "Anna"; any other row, including 0 and 3, gives "Bernd".
  return row_ == 1 ? "Anna" : "Bernd";
}

std::optional<std::string> FakeQuery::FieldBlob(int32_t field) {
  requireOpen();
  // Only NOTES, field 2, has blob data, and its text names the current row.
  if (field != 2) return std::nullopt;
  return std::string("memo of row ") + std::to_string(row_);
}

}  // namespace flat_test
