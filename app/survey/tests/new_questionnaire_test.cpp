// New questionnaires from two workstations on one questionnaire table: each
// runs in a process of its own, as two installations on a shared folder do;
// and stores that fail half-way, which must leave nothing behind, neither a
// record nor the identifier lock.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include "survey/identifier_lock.h"
#include "survey/new_questionnaire.h"
#include "survey/table_capture_record.h"
#include "survey/table_messages.h"
#include "survey/vantor_survey_table.h"
#include "survey/tests/open_questionnaire_table.h"
#include "testing/questionnaire_table.h"
#include "testing/temp_folder.h"
#include "ui/user_error.h"

namespace surva {
namespace {

class NewQuestionnaireTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    createQuestionnaireTable(dir_ / "surva.osb", {{"F010101"}});
    VantorSurveyTable table;
    open(table);
    table.Insert();
    table.SetFieldText("ID", "6");
    table.Post();
    table.Close();
  }

  void open(VantorSurveyTable& table) { openQuestionnaireTable(table, dir_); }

  // One workstation: its capture form opens with the identifier the main
  // form reads (the highest stored + 1), the answers are typed in, and once
  // `go` says so it is saved; then it captures and saves kFurther more, as
  // fast as it can. Writes each identifier it stored under to `result`; the
  // process's exit code tells whether all went well.
  static constexpr int kFurther = 24;
  [[noreturn]] void workstation(int ready, int go, int result) {
    int code = 0;
    try {
      VantorSurveyTable table;
      open(table);
      TableCaptureRecord record(table);
      record.begin(true, record.highestId() + 1);
      record.setValue("F010101", "2");
      char byte = 'r';
      if (::write(ready, &byte, 1) != 1 || ::read(go, &byte, 1) != 1) ::_exit(3);
      for (int round = 0; round <= kFurther; ++round) {
        if (round > 0) {
          record.begin(true, record.highestId() + 1);
          record.setValue("F010101", "2");
        }
        int32_t stored = record.post();
        if (::write(result, &stored, sizeof stored) != sizeof stored) code = 3;
      }
      table.Close();
    } catch (const std::exception&) {
      code = 2;
    }
    ::_exit(code);
  }
};

// Both forms show 7; both are saved at once, and each workstation goes on
// storing. Each questionnaire is stored under an identifier of its own, the
// next free one at the moment it is stored: a workstation always sees what
// the other stored just before.
TEST_F(NewQuestionnaireTest, TwoWorkstationsSavingAtOnceStoreDifferentIdentifiers) {
  int ready[2], go[2], result[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(go), 0);
  ASSERT_EQ(::pipe(result), 0);
  std::vector<pid_t> children;
  for (int i = 0; i < 2; ++i) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) workstation(ready[1], go[0], result[1]);
    children.push_back(child);
  }
  char bytes[2];
  ASSERT_EQ(::read(ready[0], bytes, 1), 1);
  ASSERT_EQ(::read(ready[0], bytes + 1, 1), 1);
  ASSERT_EQ(::write(go[1], "gg", 2), 2);
  std::vector<int32_t> stored(2 * (1 + kFurther));
  for (int32_t& id : stored) ASSERT_EQ(::read(result[0], &id, sizeof id), ssize_t(sizeof id));
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  for (int fd : {ready[0], ready[1], go[0], go[1], result[0], result[1]}) ::close(fd);
  std::sort(stored.begin(), stored.end());
  std::vector<int32_t> expected(stored.size());
  std::iota(expected.begin(), expected.end(), 7);
  EXPECT_EQ(stored, expected);

  VantorSurveyTable table;
  open(table);
  std::vector<std::string> ids, expectedIds{"6:"};
  for (table.First(); !table.Eof(); table.Next()) ids.push_back(table.FieldText("ID") + ":" + table.FieldText("F010101"));
  for (int32_t id : expected) expectedIds.push_back(std::to_string(id) + ":2");
  EXPECT_EQ(ids, expectedIds);
}

// A failure while the lock is held (an answer the table refuses) takes the
// record back and releases the lock at once; a lock that cannot be had at
// all (the table's file gone from the folder) stores nothing. Either way the
// next store goes through and takes the next identifier.
TEST_F(NewQuestionnaireTest, AStoreThatFailsHalfWayLeavesNothingBehind) {
  VantorSurveyTable table, other;
  open(table);
  open(other);
  EXPECT_THROW(appendQuestionnaire(table, [] { throw UserError("Antwort passt nicht"); }), UserError);
  EXPECT_TRUE(IdentifierLock::take(dir_ / "surva.osb", 0)) << "released with the failure";

  std::filesystem::rename(dir_ / "surva.osb", dir_ / "moved.osb");
  try {
    appendQuestionnaire(table, [] {});
    ADD_FAILURE() << "stored without the lock";
  } catch (const UserError& e) {
    EXPECT_EQ(std::string(e.what()), kQuestionnaireNotStored);
  }
  std::filesystem::rename(dir_ / "moved.osb", dir_ / "surva.osb");

  EXPECT_EQ(appendQuestionnaire(other, [&] { other.SetFieldText("F010101", "3"); }), 7);
  std::vector<std::string> ids;
  for (table.First(); !table.Eof(); table.Next()) ids.push_back(table.FieldText("ID") + ":" + table.FieldText("F010101"));
  EXPECT_EQ(ids, (std::vector<std::string>{"6:", "7:3"}));
}

}  // namespace
}  // namespace surva
