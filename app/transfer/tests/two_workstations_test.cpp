// Two workstations on one questionnaire table, each a process of its own as
// two installations on a shared folder are: while one has a questionnaire
// open for change, the other stores new questionnaires, typed in and
// imported, and neither waits for the other.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "exchange/exchange_file.h"
#include "survey/table_capture_record.h"
#include "survey/vantor_survey_table.h"
#include "survey/tests/open_questionnaire_table.h"
#include "testing/questionnaire_table.h"
#include "testing/temp_folder.h"
#include "transfer/exchange_import.h"
#include "ui/scripted_prompter.h"

namespace surva {
namespace {

namespace fs = std::filesystem;

class TwoWorkstationsTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    createQuestionnaireTable(dir_ / "surva.osb", {{"F010101"}, {"F020517"}});
    VantorSurveyTable table;
    open(table);
    table.Insert();
    table.SetFieldText("ID", "3");
    table.SetFieldText("F010101", "1");
    table.Post();
    table.Close();
  }

  void open(VantorSurveyTable& table) { openQuestionnaireTable(table, dir_); }

  // The workstation that changes questionnaire 3: it presses "Bearbeiten",
  // rates anew, says so on `ready` and saves once `done` tells it to.
  [[noreturn]] void changingWorkstation(int ready, int done) {
    int code = 0;
    try {
      VantorSurveyTable table;
      open(table);
      table.GoTop();
      TableCaptureRecord record(table);
      if (record.begin(false, 3) != CaptureRecord::Begun::Change) ::_exit(4);
      record.setValue("F010101", "4");
      char byte = 'r';
      if (::write(ready, &byte, 1) != 1 || ::read(done, &byte, 1) != 1) ::_exit(3);
      record.post();
      table.Close();
    } catch (const std::exception&) {
      code = 2;
    }
    ::_exit(code);
  }

  TOSLini survaIni_ = TOSLini::CreateFromTEXT(u"[FRAGEN]\r\nT01\r\nF010101\r\nF020517\r\n", "");
  TOSLini userIni_ = TOSLini::CreateFromTEXT(u"", "");
  Questionnaire questionnaire_{survaIni_, userIni_};
};

TEST_F(TwoWorkstationsTest, NewQuestionnairesAreStoredWhileAnotherIsChanged) {
  int ready[2], done[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) changingWorkstation(ready[1], done[0]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);

  std::vector<int32_t> given;
  {
    VantorSurveyTable table;
    open(table);
    try {
      TableCaptureRecord typedIn(table);
      typedIn.begin(true, typedIn.highestId() + 1);
      typedIn.setValue("F010101", "2");
      given.push_back(typedIn.post());

      DataPacket packet = newQuestionnairePacket(questionnaire_);
      packet.records.push_back(PacketRecord({"0", "20111222", "20111220", "3", "4"}));
      const fs::path file = dir_ / "22.12.2011 - 14-18-00.sur";
      saveExchangeFile(file, packet);
      ScriptedPrompter prompter;
      prompter.answer(false);  // keep the file
      ASSERT_TRUE(ExchangeImport(table, questionnaire_, prompter).ImportVorbereitung(file));
      given.push_back(int32_t(std::stoi(*loadExchangeFile(file).records[0].value(0))));
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
    table.Close();
  }
  ASSERT_EQ(::write(done[1], "d", 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
  EXPECT_EQ(given, (std::vector<int32_t>{4, 5}));

  VantorSurveyTable table;
  open(table);
  std::vector<std::string> rows;
  for (table.First(); !table.Eof(); table.Next()) {
    rows.push_back(table.FieldText("ID") + ":" + table.FieldText("F010101") + table.FieldText("F020517"));
  }
  EXPECT_EQ(rows, (std::vector<std::string>{"3:4", "4:2", "5:34"}));
}

// One exchange file imported at two workstations at once: the first holds
// it from reading to its disposal (here, while its user ponders the delete
// question), so the second stores nothing and says why in German; once the
// first has deleted it, the second says it is gone. One questionnaire.
TEST_F(TwoWorkstationsTest, OneFileImportedAtTwoWorkstationsAtOnceGivesOneQuestionnaire) {
  DataPacket packet = newQuestionnairePacket(questionnaire_);
  packet.records.push_back(PacketRecord({"0", "20111222", "20111220", "3", "4"}));
  const fs::path file = dir_ / "I26_twice.sur";
  saveExchangeFile(file, packet);

  // The first workstation's user, who answers the delete question with Yes
  // once told to.
  struct Pondering : Prompter {
    int asking, answer;
    Pondering(int asking, int answer) : asking(asking), answer(answer) {}
    void inform(MessageKind, std::string_view, std::string_view) override { ::_exit(5); }
    bool ask(MessageKind, std::string_view, std::string_view, DefaultButton) override {
      char byte = 'a';
      if (::write(asking, &byte, 1) != 1 || ::read(answer, &byte, 1) != 1) ::_exit(3);
      return true;
    }
  };
  int asking[2], answer[2];
  ASSERT_EQ(::pipe(asking), 0);
  ASSERT_EQ(::pipe(answer), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int code = 0;
    try {
      VantorSurveyTable table;
      open(table);
      Pondering user(asking[1], answer[0]);
      if (!ExchangeImport(table, questionnaire_, user).ImportVorbereitung(file)) code = 4;
      table.Close();
    } catch (const std::exception&) {
      code = 2;
    }
    ::_exit(code);
  }
  char byte = 0;
  ASSERT_EQ(::read(asking[0], &byte, 1), 1);

  ScriptedPrompter second;
  second.answer(true);  // should it be asked anything, it says Yes
  second.answer(true);
  {
    VantorSurveyTable table;
    open(table);
    try {
      EXPECT_FALSE(ExchangeImport(table, questionnaire_, second).ImportVorbereitung(file));
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
    ASSERT_EQ(::write(answer[1], "y", 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_FALSE(fs::exists(file));
    try {
      EXPECT_FALSE(ExchangeImport(table, questionnaire_, second).ImportVorbereitung(file));
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
    table.Close();
  }
  for (int fd : {asking[0], asking[1], answer[0], answer[1]}) ::close(fd);
  ASSERT_EQ(second.shown.size(), size_t(2));
  EXPECT_EQ(second.shown[0].text,
            "Die Datei \"I26_twice.sur\" wird gerade an einem anderen Arbeitsplatz importiert. Sie wird hier nicht "
            "importiert.");
  EXPECT_EQ(second.shown[1].text,
            "Die Datei \"I26_twice.sur\" ist nicht mehr vorhanden: Sie wurde wohl an einem anderen Arbeitsplatz "
            "importiert und gel\xF6scht.");

  VantorSurveyTable table;
  open(table);
  std::vector<std::string> rows;
  for (table.First(); !table.Eof(); table.Next()) {
    rows.push_back(table.FieldText("ID") + ":" + table.FieldText("F010101") + table.FieldText("F020517"));
  }
  EXPECT_EQ(rows, (std::vector<std::string>{"3:1", "4:34"}));
}

}  // namespace
}  // namespace surva
