// Exchange files that cannot be deleted or marked with their new identifier
// (a write-protected stick, a read-only share, a folder that turns
// read-only while the user answers the delete question): each import runs
// as a workstation of its own, in a process for which the exchange folder
// is read-only. The questionnaire is stored once, the user is told its
// number and that the file stays, and the file is noticed when it comes
// again, also as a copy and also at two workstations importing it at once.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "exchange/exchange_file.h"
#include "os/file.h"
#include "survey/tests/open_questionnaire_table.h"
#include "survey/vantor_survey_table.h"
#include "testing/questionnaire_table.h"
#include "testing/read_only_folder.h"
#include "testing/temp_folder.h"
#include "transfer/exchange_import.h"
#include "ui/scripted_prompter.h"

namespace surva {
namespace {

namespace fs = std::filesystem;

// The question before the file is imported again, naming the questionnaire stored as `id`.
std::string alreadyImportedAs(int id) {
  return "Die Surva Importdatei wurde bereits eingelesen: als Fragebogen Nummer " + std::to_string(id) +
         ", erfasst am 22.12.2011, ausgef\xFCllt am 20.12.2011.\r\nSurva erkennt einen Fragebogen an seinen Daten "
         "und Antworten. Stammt die Datei von einem anderen Patienten, der am selben Tag genauso geantwortet hat, "
         "ist sie noch nicht eingelesen.\r\nWollen Sie die Datei trotzdem importieren?";
}

// What the user of a workstation is told when the file stays as it was.
std::string storedButKept(int id, const std::string& why) {
  return "Der Fragebogen wurde als Nummer " + std::to_string(id) +
         " gespeichert.\r\nDie Datei \"22.12.2011 - 14-18-00.sur\"" + why +
         "\r\nSurva erkennt die Datei trotzdem wieder: Wird sie noch einmal importiert, fragt Surva vorher nach. "
         "L\xF6schen Sie die Datei, sobald das m\xF6glich ist.";
}

class ReadOnlyExchangeTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    createQuestionnaireTable(dir_ / "surva.osb", {{"F010101"}, {"F020517"}});
    DataPacket packet = newQuestionnairePacket(questionnaire_);
    packet.records.push_back(PacketRecord({"0", "20111222", "20111220", "3", "4"}));
    file_ = dir_ / "usb" / "22.12.2011 - 14-18-00.sur";
    fs::create_directories(file_.parent_path());
    saveExchangeFile(file_, packet);
  }

  // One workstation importing `file_`: what the import returned, or what it
  // threw, and every message its user saw.
  struct Outcome {
    std::string result;  // "stored", "not stored" or the failure
    std::vector<std::string> shown;
  };

  // A workstation in a process of its own: it waits for a byte on `go`,
  // imports the file with `user` answering, and tells the test how it went.
  class Workstation {
   public:
    Workstation(ReadOnlyExchangeTest& test, const ReadOnlyFolder& folder, std::function<Prompter&()> user, int go) {
      int told[2];
      if (::pipe(told) != 0) throw std::runtime_error("no pipe");
      child_ = ::fork();
      if (child_ < 0) throw std::runtime_error("no child");
      if (child_ == 0) {
        ::close(told[0]);
        std::string said;
        if (!folder.enterInChild()) {
          said = "the exchange folder is writable";
        } else {
          char byte = 0;
          if (go >= 0 && ::read(go, &byte, 1) != 1) ::_exit(3);
          said = test.importHere(user());
        }
        const bool written = ::write(told[1], said.data(), said.size()) == ssize_t(said.size());
        ::_exit(written ? 0 : 4);
      }
      ::close(told[1]);
      told_ = told[0];
    }

    Outcome outcome() {
      std::string said;
      char buffer[4096];
      for (ssize_t n; (n = ::read(told_, buffer, sizeof buffer)) > 0;) said.append(buffer, size_t(n));
      ::close(told_);
      int status = 0;
      ::waitpid(child_, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      Outcome outcome;
      size_t start = said.find('\0');
      outcome.result = said.substr(0, start);
      while (start != std::string::npos) {
        const size_t end = said.find('\0', start + 1);
        outcome.shown.push_back(said.substr(start + 1, end == std::string::npos ? end : end - start - 1));
        start = end;
      }
      return outcome;
    }

   private:
    pid_t child_ = -1;
    int told_ = -1;
  };

  // The import at this workstation: the result, then each message, each after a zero byte.
  std::string importHere(Prompter& user) {
    std::string said;
    try {
      VantorSurveyTable table;
      openQuestionnaireTable(table, dir_);
      said = ExchangeImport(table, questionnaire_, user).ImportVorbereitung(file_) ? "stored" : "not stored";
      table.Close();
    } catch (const std::exception& e) {
      said = e.what();
    }
    if (auto* scripted = dynamic_cast<ScriptedPrompter*>(&user)) {
      for (const ScriptedPrompter::Shown& shown : scripted->shown) said += '\0' + shown.text;
    }
    return said;
  }

  Outcome importElsewhere(const ReadOnlyFolder& folder, std::vector<bool> answers) {
    ScriptedPrompter user;
    for (bool yes : answers) user.answer(yes);
    return Workstation(*this, folder, [&]() -> Prompter& { return user; }, -1).outcome();
  }

  std::vector<std::string> storedRows() {
    VantorSurveyTable table;
    openQuestionnaireTable(table, dir_);
    std::vector<std::string> rows;
    for (table.First(); !table.Eof(); table.Next()) {
      rows.push_back(table.FieldText("ID") + ":" + table.FieldText("F010101") + table.FieldText("F020517"));
    }
    table.Close();
    return rows;
  }

  TOSLini survaIni_ = TOSLini::CreateFromTEXT(u"[FRAGEN]\r\nT01\r\nF010101\r\nF020517\r\n", "");
  TOSLini userIni_ = TOSLini::CreateFromTEXT(u"", "");
  Questionnaire questionnaire_{survaIni_, userIni_};
  fs::path file_;
};

// A file on a write-protected medium: stored once, without the delete
// question it could not carry out; the user learns its number and that the
// file stays. Imported again, from there or as a copy from elsewhere, the
// user is asked first, and No stores nothing.
TEST_F(ReadOnlyExchangeTest, AFileThatCannotBeChangedIsStoredOnceAndNoticedAgain) {
  const std::string bytes = os::readWholeFile(file_);
  ReadOnlyFolder readOnly(dir_, dir_ / "usb");

  Outcome first = importElsewhere(readOnly, {});
  EXPECT_EQ(first.result, "stored");
  EXPECT_EQ(first.shown,
            std::vector<std::string>{storedButKept(
                1, " kann aber nicht gel\xF6scht oder ge\xE4ndert werden, weil sie schreibgesch\xFCtzt ist oder Sie "
                   "in ihrem Ordner nicht schreiben d\xFCrfen.")});
  EXPECT_EQ(os::readWholeFile(file_), bytes);

  Outcome again = importElsewhere(readOnly, {false});
  EXPECT_EQ(again.result, "not stored");
  EXPECT_EQ(again.shown, std::vector<std::string>{alreadyImportedAs(1)});

  // A copy on a medium that can be written, still carrying identifier 0.
  const fs::path copy = dir_ / file_.filename();
  fs::copy_file(file_, copy);
  file_ = copy;
  ScriptedPrompter user;
  user.pressEnter();
  EXPECT_EQ(importHere(user), std::string("not stored") + '\0' + alreadyImportedAs(1));
  EXPECT_EQ(user.shown.at(0).defaultButton, DefaultButton::No);
  EXPECT_EQ(storedRows(), std::vector<std::string>{"1:34"});
}

// Two workstations import the same write-protected file at once. Neither
// can hold it against the other (a file no one may write can only be held
// against writers), so the list of imported questionnaires, read under the
// identifier lock, decides: one stores it, the other asks first.
TEST_F(ReadOnlyExchangeTest, OneReadOnlyFileImportedAtTwoWorkstationsAtOnceGivesOneQuestionnaire) {
  ReadOnlyFolder readOnly(dir_, dir_ / "usb");
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  std::vector<ScriptedPrompter> users(2);
  for (ScriptedPrompter& user : users) user.answer(false);  // asked, it does not import again
  std::vector<std::unique_ptr<Workstation>> workstations;
  for (ScriptedPrompter& user : users) {
    workstations.push_back(
        std::make_unique<Workstation>(*this, readOnly, [&user]() -> Prompter& { return user; }, go[0]));
  }
  ASSERT_EQ(::write(go[1], "gg", 2), 2);
  std::vector<Outcome> outcomes;
  for (auto& workstation : workstations) outcomes.push_back(workstation->outcome());
  ::close(go[0]);
  ::close(go[1]);

  std::sort(outcomes.begin(), outcomes.end(), [](const Outcome& a, const Outcome& b) { return a.result > b.result; });
  EXPECT_EQ(outcomes[0].result, "stored");
  EXPECT_EQ(outcomes[1].result, "not stored");
  EXPECT_EQ(outcomes[1].shown, std::vector<std::string>{alreadyImportedAs(1)});
  EXPECT_EQ(storedRows(), std::vector<std::string>{"1:34"});
}

// The folder turns read-only while the user answers the delete question
// (the stick's switch, a share that drops to read-only): the file can be
// neither deleted nor written with its new identifier. The user learns
// that the questionnaire was stored and under which number; the file, as
// it was, is noticed when it comes again.
TEST_F(ReadOnlyExchangeTest, AFileThatCouldNotBeDeletedOrMarkedIsToldAndNoticedAgain) {
  struct Case {
    bool deleteFile;
    const char* told;
  };
  const Case cases[] = {
      {true, " konnte aber nicht gel\xF6scht werden: Der Zugriff wurde verweigert."},
      {false, " konnte aber nicht mit der neuen Nummer gespeichert werden: Der Zugriff wurde verweigert."},
  };
  const std::string bytes = os::readWholeFile(file_);
  ReadOnlyFolder readOnly(dir_, dir_ / "usb");
  // The user who answers the delete question as the folder turns read-only.
  struct Turning : ScriptedPrompter {
    const ReadOnlyFolder& folder;
    explicit Turning(const ReadOnlyFolder& folder) : folder(folder) {}
    bool ask(MessageKind kind, std::string_view caption, std::string_view text, DefaultButton button) override {
      if (caption == "L\xF6schen") folder.setWritable(false);
      return ScriptedPrompter::ask(kind, caption, text, button);
    }
  };
  int id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.deleteFile ? "Ja" : "Nein");
    Turning user(readOnly);
    if (id > 0) user.answer(true);  // noticed: imported again all the same
    user.answer(c.deleteFile);
    auto writableAtFirst = [&]() -> Prompter& {
      readOnly.setWritable(true);
      return user;
    };
    Outcome outcome = Workstation(*this, readOnly, writableAtFirst, -1).outcome();
    ++id;
    EXPECT_EQ(outcome.result, "stored");
    ASSERT_FALSE(outcome.shown.empty());
    EXPECT_EQ(outcome.shown.back(), storedButKept(id, c.told));
    EXPECT_EQ(os::readWholeFile(file_), bytes);
  }
  Outcome again = importElsewhere(readOnly, {false});
  EXPECT_EQ(again.shown, std::vector<std::string>{alreadyImportedAs(2)});
  EXPECT_EQ(storedRows(), (std::vector<std::string>{"1:34", "2:34"}));
}

}  // namespace
}  // namespace surva
