/*
 * Tests ExchangeCaptureRecord against a real folder and a fixed clock. A first save creates the
 * exchange file and names it after the clock's moment, later saves of the run rewrite that same
 * file, and a new record object edits what the file holds. It also covers a discarded new
 * questionnaire leaving no file, and values or saves the file cannot take throwing while the
 * shared path stays empty.
 */
#include "survey/exchange_capture_record.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "exchange/exchange_file.h"
#include "os/clock.h"

namespace surva {
namespace {

namespace fs = std::filesystem;

class ExchangeCaptureRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps runs of the suite in parallel processes out of each other's folders;
    // remove_all first clears what a crashed run left.
    root_ = fs::temp_directory_path() / ("capture_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
    // The fixed moment 2011-12-22 14:18:00 is what the first save's file name and the new record's
    // EDATUM are derived from.
    os::setClockForTesting([] { return os::LocalDateTime{2011, 12, 22, 14, 18, 0, 0}; });
  }
  void TearDown() override {
    // An empty function hands the clock back to the system, so later tests see real time.
    os::setClockForTesting({});
    fs::remove_all(root_);
  }

  // A questionnaire of two questions: F010101 a plain answer and F010102 a memo, which lets a
  // multi-line text with CR LF be saved.
  TOSLini survaIni_ = TOSLini::CreateFromTEXT(
      u"[FRAGEN]\r\nT01\r\nF010101\r\nF010102\r\n[F010102]\r\nTYP=MEMO\r\n", "");
  TOSLini userIni_;
  Questionnaire questionnaire_{survaIni_, userIni_};
  fs::path root_;
};

TEST_F(ExchangeCaptureRecordTest, FirstSaveNamesTheFileLaterSavesKeepIt) {
  fs::path exchangeFile;
  ExchangeCaptureRecord record(questionnaire_, root_, exchangeFile);
  EXPECT_EQ(record.begin(true, 1), CaptureRecord::Begun::New);
  // begin(true, 1) shows the identifier it was given, while the stored record below holds "0".
  EXPECT_EQ(record.value("ID"), "1");
  EXPECT_EQ(record.value("EDATUM"), "22.12.2011");
  record.setValue("ADATUM", "20.12.2011");
  record.setValue("F010101", "3");
  record.setValue("F010102", "Sehr freundlich;\r\naber lange Wartezeit");
  record.post();
  EXPECT_EQ(exchangeFile, root_ / "22.12.2011 - 14-18-00.sur");

  DataPacket saved = loadExchangeFile(exchangeFile);
  // The file keeps the fields in order ID, EDATUM, ADATUM and the answers, with dates as yyyymmdd:
  // "22.12.2011" becomes "20111222".
  EXPECT_EQ(saved.records.at(0).present(),
            PacketRecord({"0", "20111222", "20111220", "3", "Sehr freundlich;\r\naber lange Wartezeit"}).present());

  // A later clock shows that the name comes only from the first save: a second save at 15:00 still
  // writes the 14-18-00 file.
  os::setClockForTesting([] { return os::LocalDateTime{2011, 12, 22, 15, 0, 0, 0}; });
  EXPECT_EQ(record.begin(false, 1), CaptureRecord::Begun::Change);
  record.setValue("F010101", "4");
  record.post();
  EXPECT_EQ(exchangeFile, root_ / "22.12.2011 - 14-18-00.sur");
  // Exactly one entry in the root proves no second file was created.
  EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 1);

  // The next start of the copy edits the same questionnaire from the file.
  ExchangeCaptureRecord again(questionnaire_, root_, exchangeFile);
  // With the file now present, asking for a new questionnaire yields Change: the portable copy's
  // one record is loaded from it.
  EXPECT_EQ(again.begin(true, 1), CaptureRecord::Begun::Change);
  EXPECT_EQ(again.value("F010101"), "4");
  // Field names are matched regardless of case: "ADatum" finds ADATUM.
  EXPECT_EQ(again.value("ADatum"), "20.12.2011");
  again.setValue("F010101", "1");
  again.cancel();
  // cancel restores the values from before the edit, so the "1" typed is gone.
  EXPECT_EQ(again.value("F010101"), "4");
}

TEST_F(ExchangeCaptureRecordTest, DiscardedNewQuestionnaireLeavesNothing) {
  fs::path exchangeFile;
  ExchangeCaptureRecord record(questionnaire_, root_, exchangeFile);
  record.begin(true, 1);
  record.setValue("F010101", "2");
  record.cancel();
  EXPECT_TRUE(exchangeFile.empty());
  // Cancelling before any save must create neither the file nor any other entry in the root.
  EXPECT_TRUE(fs::is_empty(root_));
  EXPECT_EQ(record.begin(true, 1), CaptureRecord::Begun::New) << "the next edit starts a new questionnaire again";
  EXPECT_EQ(record.value("F010101"), "");
}

TEST_F(ExchangeCaptureRecordTest, RefusesWhatTheFileCannotHold) {
  fs::path exchangeFile;
  ExchangeCaptureRecord record(questionnaire_, root_, exchangeFile);
  record.begin(true, 1);
  // 31 February is no date, and F999999 is not among the questionnaire's fields; both are refused
  // at once, when the value is set.
  EXPECT_THROW(record.setValue("ADATUM", "31.02.2011"), EDataPacket);
  EXPECT_THROW(record.setValue("F999999", "1"), EDataPacket);
  record.setValue("ADATUM", "");
  EXPECT_EQ(record.value("ADATUM"), "");

  fs::path unwritable = root_ / "missing-folder";
  // The same empty path is passed again, so it can be checked that this failed save leaves it
  // unset.
  ExchangeCaptureRecord elsewhere(questionnaire_, unwritable, exchangeFile);
  elsewhere.begin(true, 1);
  EXPECT_ANY_THROW(elsewhere.post());
  EXPECT_TRUE(exchangeFile.empty()) << "a failed save names no file";
}

}  // namespace
}  // namespace surva
