// The fixture of the query dataset's tests in local access: the SQL library
// at `library` loaded for the suite, and one query over the test's folder
// whose statements open with the text a failure hands back.
#pragma once

#include <string>

#include "access/engine_errors.h"
#include "flat_fixture.h"
#include "frame/flat_library.h"
#include "loaders/sql_library.h"

namespace flat_test {

template <const char* library>
class LocalQueryTest : public FlatTest {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(vantor::LoadSQLLibrary(library)) << vantor::SQLLibraryLoadError(); }
  static void TearDownTestSuite() {
    vantor::FreeSQLLibrary();
    // The SQL library installed its engine error function (chained to this
    // library's) and leaves it at unload: give the engine this library's
    // again, so that a later test's engine error calls no code that is gone.
    flatapi::attachEngineErrors(flatapi::library().Errors());
  }

  void SetUp() override {
    FlatTest::SetUp();
    query_ = kr_sql_InitQuery();
    ASSERT_GT(query_, 0) << lastFailure();
    kr_sql_SetDatabaseName(query_, folder().c_str());
  }
  void TearDown() override {
    kr_sql_UnInitQuery(query_);
    FlatTest::TearDown();
  }

  // Opens `sql`; the open handle, or 0 with the handed-back text in `error_`.
  int32_t open(const std::string& sql) {
    kr_sql_SetSQL(query_, sql.c_str());
    const char* text = nullptr;
    const int32_t handle = kr_sql_Open(query_, &text);
    error_ = text != nullptr ? text : "";
    return handle;
  }

  int32_t query_ = 0;
  std::string error_;
};

}  // namespace flat_test
