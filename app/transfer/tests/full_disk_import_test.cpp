// Imports on a disk that fills up, played by the program's own write and
// space-reservation calls in front of the system's (failing_calls): the
// program folder and the exchange file lie on that disk. The list of
// imported questionnaires knows every questionnaire stored, and nothing
// else: an import whose note in the list cannot be written stores nothing,
// and a store that fails takes its note back. The user is told that the
// disk is full.
#include <gtest/gtest.h>

#include "exchange/exchange_file.h"
#include "failing_calls.h"
#include "os/file.h"
#include "survey/table_messages.h"
#include "survey/tests/open_questionnaire_table.h"
#include "survey/vantor_survey_table.h"
#include "testing/questionnaire_table.h"
#include "testing/temp_folder.h"
#include "transfer/exchange_import.h"
#include "ui/scripted_prompter.h"
#include "ui/user_error.h"

namespace surva {
namespace {

namespace fs = std::filesystem;

class FullDiskImportTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    createQuestionnaireTable(dir_ / "surva.osb", {{"F010101"}, {"F020517"}});
    openQuestionnaireTable(table_, dir_);
    DataPacket packet = newQuestionnairePacket(questionnaire_);
    packet.records.push_back(PacketRecord({"0", "20111222", "20111220", "3", "4"}));
    file_ = dir_ / "usb" / "22.12.2011 - 14-18-00.sur";
    fs::create_directories(file_.parent_path());
    saveExchangeFile(file_, packet);
  }
  void TearDown() override {
    mxe7_test::emptyDisk();
    mxe7_test::stopFailingCalls();
    if (table_.Active()) table_.Close();
    TempFolderTest::TearDown();
  }

  // The import of `file_`; the failure it throws in the user's words, or "".
  std::string import() {
    try {
      ExchangeImport(table_, questionnaire_, prompter_).ImportVorbereitung(file_);
      return "";
    } catch (const UserError& e) {
      return e.what();
    }
  }

  std::string storedIds() {
    std::string ids;
    for (table_.First(); !table_.Eof(); table_.Next()) ids += table_.FieldText("ID") + ",";
    return ids;
  }

  fs::path list() const { return dir_ / "surva.imp"; }

  TOSLini survaIni_ = TOSLini::CreateFromTEXT(u"[FRAGEN]\r\nT01\r\nF010101\r\nF020517\r\n", "");
  TOSLini userIni_ = TOSLini::CreateFromTEXT(u"", "");
  Questionnaire questionnaire_{survaIni_, userIni_};
  VantorSurveyTable table_;
  ScriptedPrompter prompter_;
  fs::path file_;
};

// The table has room for one more questionnaire (a store made room ahead),
// the disk none for a list of imported questionnaires: nothing is stored,
// rather than a questionnaire the list does not know, which would be
// imported again without a question once there is room. No empty list is
// left behind. With room again the file is imported once.
TEST_F(FullDiskImportTest, AnImportThatCannotBeNotedIsNotStored) {
  table_.Insert();
  table_.SetFieldText("ID", "1");
  table_.Post();
  const std::string bytes = os::readWholeFile(file_);

  mxe7_test::fillDiskAfter(dir_, 0);
  EXPECT_EQ(import(), kQuestionnaireNotStoredDiskFull);
  mxe7_test::emptyDisk();
  EXPECT_EQ(storedIds(), "1,");
  EXPECT_FALSE(fs::exists(list()));
  EXPECT_EQ(os::readWholeFile(file_), bytes);

  prompter_.answer(true);  // delete the file
  EXPECT_EQ(import(), "");
  ASSERT_EQ(prompter_.shown.size(), 1u) << "no question before the import";
  EXPECT_EQ(prompter_.shown[0].text, "Soll die importierte Datei gel\xF6scht werden?");
  EXPECT_EQ(storedIds(), "1,2,");
  EXPECT_FALSE(fs::exists(file_));
}

// The note goes in, then the store fails for want of room (the disk full,
// the user's quota used up): the note is taken back, the list is as it was
// (or not there, as it was not), and the user is told that the disk is
// full. With room again the file is imported without a question.
TEST_F(FullDiskImportTest, AStoreThatFailsOnAFullDiskTakesItsNoteBack) {
  const std::string earlier = std::string(64, 'a') + " 7\r\n";
  const struct {
    const char* what;
    bool listBefore;
    void (*fill)(const fs::path& folder);
  } cases[] = {
      {"a full disk", true, [](const fs::path& folder) { mxe7_test::fillDiskAfter(folder, 0); }},
      {"a used-up quota", false,
       [](const fs::path&) { mxe7_test::failCalls(mxe7_test::Call::Reserve, 1, -1, EDQUOT); }},
  };
  const std::string bytes = os::readWholeFile(file_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.listBefore) os::writeFileReplacing(list(), earlier);
    c.fill(dir_);
    EXPECT_EQ(import(), kQuestionnaireNotStoredDiskFull);
    mxe7_test::emptyDisk();
    mxe7_test::stopFailingCalls();
    EXPECT_EQ(storedIds(), "");
    if (c.listBefore) {
      EXPECT_EQ(os::readWholeFile(list()), earlier);
    } else {
      EXPECT_FALSE(fs::exists(list())) << "no empty list is left";
    }
    EXPECT_EQ(os::readWholeFile(file_), bytes);
    fs::remove(list());
  }

  prompter_.answer(true);  // delete the file
  EXPECT_EQ(import(), "");
  ASSERT_EQ(prompter_.shown.size(), 1u) << "no question before the import";
  EXPECT_EQ(storedIds(), "1,");
  EXPECT_FALSE(fs::exists(file_));
}

// A file system that set room aside may still refuse the write into it
// (one that copies on write, a network file system that counts the quota
// as the bytes arrive): here the store's index page write meets it. The
// user is told that the disk is full, as for a reservation refused; the
// note is taken back and the tag stays true. With room again the file is
// imported once, without a question.
TEST_F(FullDiskImportTest, AnIndexWriteRefusedForWantOfRoomIsToldAsAFullDisk) {
  const fs::path index = dir_ / "surva.cdx";
  ASSERT_TRUE(fs::exists(index));
  for (const int error : {ENOSPC, EDQUOT}) {
    SCOPED_TRACE(error == ENOSPC ? "a full disk" : "a used-up quota");
    mxe7_test::failCallsOn(index, mxe7_test::Call::Write, 1, -1, error);
    EXPECT_EQ(import(), kQuestionnaireNotStoredDiskFull);
    const int tried = mxe7_test::callsTried(mxe7_test::Call::Write);
    mxe7_test::stopFailingCalls();
    EXPECT_GT(tried, 0) << "no index page write met the refusal";
    EXPECT_EQ(storedIds(), "");
    EXPECT_FALSE(fs::exists(list())) << "the note is taken back";
  }

  prompter_.answer(true);  // delete the file
  EXPECT_EQ(import(), "");
  ASSERT_EQ(prompter_.shown.size(), 1u) << "no question before the import";
  EXPECT_EQ(storedIds(), "1,");
  ASSERT_TRUE(table_.Seek("1"));
  EXPECT_EQ(table_.FieldText("ADATUM"), "20.12.2011");
}

}  // namespace
}  // namespace surva
