// An in-process host for expression tests: the driver core is linked in, the
// host's callback table is installed through LoadFuncTable, and a small
// fixture table with C, N, D and L fields (blank values included) is created
// in a temporary folder through the driver's entry points.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "expr/expr.h"
#include "mxe_driver.h"

namespace mxe {
namespace expr = driver::expr;
}

namespace mxe::expr_test {

struct Reported {
  int32_t number;
  std::string text;
};

class ExprHost {
 public:
  // `udfFolder` is handed to LoadFuncTable (empty: no user functions).
  explicit ExprHost(const std::string& udfFolder = "");
  ~ExprHost();
  ExprHost(const ExprHost&) = delete;
  ExprHost& operator=(const ExprHost&) = delete;

  TASKSTATE& task() { return *task_; }
  const DRIVERFUNCTABLE& dbf() const { return *table_; }
  const std::filesystem::path& folder() const { return folder_; }

  struct Field {
    std::string name;
    char letter;
    uint16_t length;
    uint16_t decimals;
  };
  // Creates a table with the given records (each a whole record image with
  // its deletion mark) and makes its area current; null on failure.
  WORKAREA* createTable(const std::string& name, const std::string& alias, const std::vector<Field>& fields,
                        const std::vector<std::string>& records, uint16_t kind = 2);

  // The fixture: NAME C10, CITY C8, AMOUNT N8.2, QTY N5.0, BORN D, ACTIVE L.
  WORKAREA* createFixture(uint16_t kind = 2);
  void go(WORKAREA* area, uint32_t record);

  std::vector<Reported> errors;
  std::string memo;  // what the host's memo-text callback answers
  std::function<void(DBRELINFO*)> onChildForce;  // the host's positioning of a relation's child
  bool reported(int32_t number) const;
  static ExprHost* current;

 private:
  std::unique_ptr<TASKSTATE> task_;
  std::vector<std::unique_ptr<WORKAREA>> areas_;
  std::vector<std::unique_ptr<VALUE>> results_;
  const DRIVERFUNCTABLE* table_ = nullptr;
  COREFUNCTABLE core_{};
  std::filesystem::path folder_;
};

// Compiles and evaluates `text` in the task's current area; on failure the
// value's type is 0 and `error` holds the reported number.
struct Outcome {
  expr::ExprValue value;
  int32_t error = 0;
};
Outcome evaluate(TASKSTATE& task, const std::string& text);

// Runs /usr/bin/python3 on `script` and returns its standard output.
std::string runPython(const std::string& script);

std::filesystem::path programFolder();

}  // namespace mxe::expr_test
