// Questionnaires in and out of a real questionnaire table: a portable
// copy's exchange file imported field for field (and cancelled when it
// cannot be), the CSV export read back by Python's csv module, and the
// evaluation's query, files and opener.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "exchange/exchange_file.h"
#include "os/clock.h"
#include "os/file.h"
#include "survey/exchange_capture_record.h"
#include "survey/vantor_survey_table.h"
#include "testing/questionnaire_table.h"
#include "testing/run_python.h"
#include "testing/temp_folder.h"
#include "transfer/csv_export.h"
#include "transfer/evaluation.h"
#include "transfer/exchange_import.h"
#include "ui/scripted_prompter.h"
#include "ui/user_error.h"

namespace surva {
namespace {

namespace fs = std::filesystem;

// The question before a questionnaire is imported again, naming the one stored before.
std::string alreadyImported(const std::string& storedAs) {
  return "Die Surva Importdatei wurde bereits eingelesen: als Fragebogen Nummer " + storedAs +
         ".\r\nSurva erkennt einen Fragebogen an seinen Daten und Antworten. Stammt die Datei von einem anderen "
         "Patienten, der am selben Tag genauso geantwortet hat, ist sie noch nicht eingelesen.\r\nWollen Sie die "
         "Datei trotzdem importieren?";
}

class TransferTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    os::setClockForTesting([] { return os::LocalDateTime{2011, 12, 22, 14, 18, 0, 0}; });
    createQuestionnaireTable(dir_ / "surva.osb",
                             {{"F010101"}, {"F010102"}, {"F020517"}, {"F030101", true}});
    table_.SetLocation(dir_, "surva.osb");
    table_.Open();
    table_.SetOrder(table_.TagArea("ID"));
  }
  void TearDown() override {
    os::setClockForTesting({});
    if (table_.Active()) table_.Close();
    TempFolderTest::TearDown();
  }

  void addRecord(int id, const char* edatum, const char* adatum, const char* a, const char* memo) {
    table_.Insert();
    table_.SetFieldText("ID", std::to_string(id));
    table_.SetFieldText("EDATUM", edatum);
    table_.SetFieldText("ADATUM", adatum);
    table_.SetFieldText("F010101", a);
    table_.SetFieldText("F010102", "0");
    table_.SetFieldText("F020517", "5");
    table_.SetFieldText("F030101", memo);
    table_.Post();
  }

  // A portable copy's questionnaire saved through the capture record,
  // captured today by the program's clock.
  fs::path captureInPortableCopy(const char* filledIn = "20.12.2011") {
    fs::path file;
    ExchangeCaptureRecord record(questionnaire_, dir_ / "usb", file);
    fs::create_directories(dir_ / "usb");
    record.begin(true, 1);
    record.setValue("ADATUM", filledIn);
    record.setValue("F010101", "2");
    record.setValue("F010102", "5");
    record.setValue("F020517", "1");
    record.setValue("F030101", "Sehr freundlich, gro\xDF" "artige Pflege");
    record.post();
    return file;
  }

  // Deletes the questionnaire as the main form does: its number goes first.
  void deleteQuestionnaire(const char* id) {
    ASSERT_TRUE(table_.Seek(id));
    table_.Edit();
    table_.SetFieldText("ID", "-1");
    table_.Post();
    table_.Delete();
  }

  int visibleRecords() {
    int n = 0;
    for (table_.First(); !table_.Eof(); table_.Next()) ++n;
    return n;
  }

  TOSLini survaIni_ = TOSLini::CreateFromTEXT(
      u"[FRAGEN]\r\nT01\r\nF010101\r\nF010102\r\nF020517\r\nF030101\r\n[T01]\r\nTITEL=Teil 1 Aufnahme\r\n"
      u"[F010101]\r\nTITEL=1.1.1 Empfang;Anmeldung\r\n[F010102]\r\nzutreffend=1\r\n[F030101]\r\nTYP=MEMO\r\nTITEL=3.1.1 Anmerkungen\r\nUSERTITEL=1\r\n",
      "");
  TOSLini userIni_ = TOSLini::CreateFromTEXT(u"[F030101]\r\nTITEL=3.1.1 Ihre Anmerkungen\r\n", "");
  Questionnaire questionnaire_{survaIni_, userIni_};
  VantorSurveyTable table_;
  ScriptedPrompter prompter_;
};

TEST_F(TransferTest, AnImportedQuestionnaireEqualsTheCapturedOneAndIsNoticedTheSecondTime) {
  addRecord(4, "01.02.2011", "", "1", "");
  fs::path file = captureInPortableCopy();
  DataPacket captured = loadExchangeFile(file);

  prompter_.answer(false);  // keep the file
  ExchangeImport import(table_, questionnaire_, prompter_);
  ASSERT_TRUE(import.ImportVorbereitung(file));
  EXPECT_EQ(prompter_.shown.back().text, "Soll die importierte Datei gel\xF6scht werden?");
  EXPECT_EQ(prompter_.shown.back().defaultButton, DefaultButton::No) << "the file may be the only copy";
  table_.GoBottom();
  EXPECT_EQ(table_.FieldText("ID"), "5");
  EXPECT_EQ(table_.FieldText("EDATUM"), "22.12.2011") << "the day of capture, not of import";
  EXPECT_EQ(table_.FieldText("ADATUM"), "20.12.2011");
  for (const char* field : {"F010101", "F010102", "F020517", "F030101"}) {
    int index = captured.fieldIndex(field);
    EXPECT_EQ(table_.FieldText(field), captured.records[0].value(size_t(index)).value_or("")) << field;
  }
  EXPECT_EQ(loadExchangeFile(file).records[0].value(0), "5") << "the identifier given is written back";

  // The same file again: asked first, and Enter keeps it from a second import.
  const std::string keptFile = os::readWholeFile(file);
  prompter_.pressEnter();
  EXPECT_FALSE(import.ImportVorbereitung(file));
  EXPECT_EQ(prompter_.shown.back().defaultButton, DefaultButton::No);
  EXPECT_EQ(visibleRecords(), 2);
  EXPECT_EQ(os::readWholeFile(file), keptFile);
  // Yes imports it as another questionnaire, then it is deleted.
  prompter_.answer(true);
  prompter_.answer(true);
  ASSERT_TRUE(import.ImportVorbereitung(file));
  EXPECT_EQ(prompter_.shown[2].text, alreadyImported("5, erfasst am 22.12.2011, ausgef\xFCllt am 20.12.2011"));
  table_.GoBottom();
  EXPECT_EQ(table_.FieldText("ID"), "6");
  EXPECT_FALSE(fs::exists(file));
}

// Two patients who answered alike on one day give two files with one
// content, which the import takes for one questionnaire: the question
// before the second names the questionnaire stored before by its number
// and its dates in the table, so that the user can look at it and tell.
// Asked again, it names the latest import; one deleted since is told so.
TEST_F(TransferTest, TheQuestionBeforeASecondImportNamesTheQuestionnaireStoredBefore) {
  addRecord(1, "01.02.2011", "", "1", "");
  const fs::path first = captureInPortableCopy();
  ExchangeImport import(table_, questionnaire_, prompter_);
  prompter_.answer(true);  // delete the file
  ASSERT_TRUE(import.ImportVorbereitung(first));

  // The second patient's copy, saved a few minutes later.
  os::setClockForTesting([] { return os::LocalDateTime{2011, 12, 22, 14, 25, 0, 0}; });
  const fs::path second = captureInPortableCopy();
  ASSERT_NE(second.filename(), first.filename());
  prompter_.answer(true);   // a second patient: import it
  prompter_.answer(false);  // keep the file, marked with its number
  ASSERT_TRUE(import.ImportVorbereitung(second));
  ASSERT_EQ(prompter_.shown.size(), 3u);
  EXPECT_EQ(prompter_.shown[1].text, alreadyImported("2, erfasst am 22.12.2011, ausgef\xFCllt am 20.12.2011"));
  EXPECT_EQ(prompter_.shown[1].defaultButton, DefaultButton::No);
  table_.GoBottom();
  EXPECT_EQ(table_.FieldText("ID"), "3");

  // Questionnaire 3 deleted, then the file once more.
  deleteQuestionnaire("3");
  prompter_.pressEnter();
  EXPECT_FALSE(import.ImportVorbereitung(second));
  EXPECT_EQ(prompter_.shown.back().text, alreadyImported("3, der hier nicht mehr gespeichert ist"));
  EXPECT_EQ(visibleRecords(), 2);
}

// A number is given again once its questionnaire is deleted: the
// questionnaire stored under it then is another patient's. The question
// names it only while it is the one the file gave (the list keeps what the
// import stored), and otherwise says that one is no longer stored; so too
// by a list an earlier version wrote, which kept only the number.
TEST_F(TransferTest, TheQuestionNamesTheQuestionnaireStoredUnderTheNumberOnlyWhenTheFileGaveIt) {
  ExchangeImport import(table_, questionnaire_, prompter_);
  os::setClockForTesting([] { return os::LocalDateTime{2026, 11, 1, 9, 30, 0, 0}; });
  const fs::path first = captureInPortableCopy("31.10.2026");
  prompter_.answer(false);  // keep the file, marked with its number
  ASSERT_TRUE(import.ImportVorbereitung(first));
  deleteQuestionnaire("1");

  os::setClockForTesting([] { return os::LocalDateTime{2026, 11, 5, 9, 30, 0, 0}; });
  const fs::path second = captureInPortableCopy("04.11.2026");
  prompter_.answer(false);  // keep this one too
  ASSERT_TRUE(import.ImportVorbereitung(second));
  ASSERT_EQ(prompter_.shown.size(), 2u) << "another questionnaire: no question";
  table_.GoBottom();
  ASSERT_EQ(table_.FieldText("ID"), "1") << "the number of the deleted questionnaire is given again";

  // Each file again, by the list as this version writes it and as an
  // earlier one did (a fingerprint and a number).
  for (const bool earlierList : {false, true}) {
    SCOPED_TRACE(earlierList ? "earlier list" : "list");
    if (earlierList) {
      std::string list = os::readWholeFile(dir_ / "surva.imp"), earlier;
      for (size_t start = 0, end; (end = list.find("\r\n", start)) != std::string::npos; start = end + 2) {
        const std::string line = list.substr(start, end - start);
        earlier += line.substr(0, line.find(' ', line.find(' ') + 1)) + "\r\n";
      }
      ASSERT_NE(earlier, list);
      os::writeFileReplacing(dir_ / "surva.imp", earlier);
    }
    prompter_.pressEnter();
    EXPECT_FALSE(import.ImportVorbereitung(first));
    EXPECT_EQ(prompter_.shown.back().text, alreadyImported("1, der hier nicht mehr gespeichert ist"));
    prompter_.pressEnter();
    EXPECT_FALSE(import.ImportVorbereitung(second));
    EXPECT_EQ(prompter_.shown.back().text, alreadyImported("1, erfasst am 05.11.2026, ausgef\xFCllt am 04.11.2026"));
  }
  EXPECT_EQ(visibleRecords(), 1);
}

// A file marked with a number this installation's list does not know (it
// was imported and marked elsewhere) is asked about by that number alone:
// the questionnaire stored here under it is another patient's, whose dates
// would mislead the user.
TEST_F(TransferTest, ANumberOnlyTheFileNamesIsAskedAboutWithoutTheDatesStoredUnderIt) {
  addRecord(1, "01.02.2011", "", "1", "");
  fs::path file = captureInPortableCopy();
  DataPacket packet = loadExchangeFile(file);
  packet.records[0].set(0, "1");
  saveExchangeFile(file, packet);
  ExchangeImport import(table_, questionnaire_, prompter_);
  prompter_.pressEnter();
  EXPECT_FALSE(import.ImportVorbereitung(file));
  ASSERT_EQ(prompter_.shown.size(), 1u);
  EXPECT_EQ(prompter_.shown[0].text, alreadyImported("1 (so in der Datei vermerkt)"));
  EXPECT_EQ(visibleRecords(), 1);
}

// The stored identifier is a number: "00" is a file never imported, so it
// is imported without the question a file imported before gets.
TEST_F(TransferTest, TheStoredIdentifierIsComparedAsANumber) {
  fs::path file = captureInPortableCopy();
  DataPacket packet = loadExchangeFile(file);
  packet.records[0].set(0, "00");
  saveExchangeFile(file, packet);
  prompter_.answer(true);  // delete the file
  ExchangeImport import(table_, questionnaire_, prompter_);
  ASSERT_TRUE(import.ImportVorbereitung(file));
  ASSERT_EQ(prompter_.shown.size(), 1u);
  EXPECT_EQ(prompter_.shown[0].text, "Soll die importierte Datei gel\xF6scht werden?");
  table_.GoBottom();
  EXPECT_EQ(table_.FieldText("ID"), "1");
}

TEST_F(TransferTest, BadExchangeFilesImportNothingAndKeepTheFile) {
  addRecord(1, "01.02.2011", "", "1", "");
  fs::path file = captureInPortableCopy();
  ExchangeImport import(table_, questionnaire_, prompter_);

  // A field the table lacks fails half-way: the inserted record is cancelled.
  DataPacket foreign = loadExchangeFile(file);
  foreign.addField({"F099999", "string", "", 1});
  foreign.records[0].set(foreign.fields().size() - 1, "3");
  saveExchangeFile(file, foreign);
  std::string before = os::readWholeFile(file);
  try {
    import.ImportVorbereitung(file);
    ADD_FAILURE() << "imported a field the table lacks";
  } catch (const UserError& e) {
    // Told in German, naming the question; the engine's report kept for the log.
    EXPECT_TRUE(std::string(e.what()).starts_with("Der Fragebogen kann nicht importiert werden: Er enth\xE4lt die "
                                                  "Frage F099999, die diese Installation nicht kennt."))
        << e.what();
    EXPECT_NE(e.detail().find("F099999"), std::string::npos) << e.detail();
  }
  EXPECT_EQ(visibleRecords(), 1);
  EXPECT_EQ(os::readWholeFile(file), before);

  // A damaged file and one of the old version.
  os::writeFileReplacing(file, before.substr(0, before.size() / 2));
  EXPECT_THROW(import.ImportVorbereitung(file), EDataPacket);
  DataPacket current = newQuestionnairePacket(questionnaire_), old;
  for (const PacketField& field : current.fields()) {
    if (field.name != "F020517") old.addField(field);
  }
  old.records.push_back(PacketRecord({"0"}));
  saveExchangeFile(file, old);
  EXPECT_FALSE(import.ImportVorbereitung(file));
  EXPECT_EQ(prompter_.shown.back().text,
            "Import nicht m\xF6glich. \n\r\n\rDer Fragebogen wurde mit einer \xE4lteren Surva-Version erstellt.");
  EXPECT_EQ(visibleRecords(), 1);
  EXPECT_TRUE(fs::exists(file));

  // Not a file at all: a folder, and a named pipe, which an open would wait on.
  fs::create_directory(dir_ / "Ordner.sur");
  EXPECT_THROW(import.ImportVorbereitung(dir_ / "Ordner.sur"), EDataPacket);
  ASSERT_EQ(::mkfifo((dir_ / "Rohr.sur").c_str(), 0600), 0);
  EXPECT_THROW(import.ImportVorbereitung(dir_ / "Rohr.sur"), EDataPacket);
  EXPECT_EQ(visibleRecords(), 1);
}

// A rating is "0" to "5": any other would be counted by the evaluation as
// a number no question has. Such a file is refused as a whole, in words
// that name the file and the question, and stays as it is. A rating the
// settings here no longer offer ("nicht zutreffend" switched off since the
// portable copy was made) is stored as it is, as a change keeps it and the
// capture form shows it greyed.
TEST_F(TransferTest, RatingsNoSettingsOfferAreRefusedAndOnesSwitchedOffAreStored) {
  struct Case {
    const char* field;
    const char* value;
    bool imported;
  };
  const Case cases[] = {
      {"F010101", "9", false},  {"F010101", "5", true},  // five columns here: 0 to 4
      {"F010102", "5", true},   {"F010102", "6", false},  // not applicable allowed: 0 to 5
      {"F020517", "0", true},   {"F020517", "x", false},  {"F020517", "", true},  // never rated: stays blank
  };
  fs::path file = captureInPortableCopy();
  const std::string fileName = file.filename().string();
  const DataPacket captured = loadExchangeFile(file);
  ExchangeImport import(table_, questionnaire_, prompter_);
  int stored = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + "=" + c.value);
    DataPacket packet = captured;
    packet.records[0].set(size_t(packet.fieldIndex(c.field)), std::string(c.value));
    saveExchangeFile(file, packet);
    const std::string before = os::readWholeFile(file);
    if (c.imported) {
      prompter_.answer(true);  // delete the file
      EXPECT_TRUE(import.ImportVorbereitung(file));
      ++stored;
      table_.GoBottom();
      EXPECT_EQ(table_.FieldText(c.field), c.value);
      continue;
    }
    try {
      import.ImportVorbereitung(file);
      ADD_FAILURE() << "imported";
    } catch (const UserError& e) {
      EXPECT_EQ(std::string(e.what()),
                "Der Fragebogen aus der Datei \"" + fileName + "\" kann nicht importiert werden: Die Frage " +
                    c.field + " (" + questionnaire_.shownTitle(c.field) + ") hat die Bewertung \"" + c.value +
                    "\", die es nicht gibt (m\xF6glich sind 0 bis 5).\r\nDie Datei bleibt unver\xE4ndert.");
    }
    EXPECT_EQ(visibleRecords(), stored) << "nothing of the questionnaire is stored";
    EXPECT_EQ(os::readWholeFile(file), before);
  }
}

// A free-text answer the table cannot keep as the file has it (longer than
// its field, or with characters the table's code page lacks) is stored only
// when the user agrees, told which questionnaire and question: Enter
// refuses, and then nothing is stored and the file stays as it is.
TEST_F(TransferTest, FreeTextTheTableWouldCutOrChangeIsStoredOnlyWhenAgreed) {
  std::string remarks;
  while (remarks.size() < 379) remarks += "Das Essen war gut, nur das Zimmer war im Sommer viel zu warm. ";
  remarks.resize(379);
  struct Case {
    std::string text;    // UTF-8, as the file holds it
    std::string told;    // what the user is told of the answer; empty when it fits
    std::string stored;  // cp1252, as the table keeps it
  };
  const Case cases[] = {
      {std::string(250, 'a'), "", std::string(250, 'a')},
      {"Gr\xC3\xBC\xC3\x9F" "e", "", "Gr\xFC\xDF" "e"},
      {remarks, " ist 379 Zeichen lang: Gespeichert werden nur die ersten 250.", remarks.substr(0, 250)},
      {"Gr\xC3\xBC\xC3\x9F" "e aus \xC5\x81\xC3\xB3" "d\xC5\xBA von Dr. Dvo\xC5\x99\xC3\xA1k",
       " enth\xE4lt 3 Zeichen, die die Fragebogentabelle nicht speichern kann: Sie werden als \"?\" gespeichert.",
       "Gr\xFC\xDF" "e aus ?\xF3" "d? von Dr. Dvo?\xE1k"},
      {"\xC5\x81" "odz", " enth\xE4lt 1 Zeichen, das die Fragebogentabelle nicht speichern kann: Es wird als \"?\" gespeichert.",
       "?odz"},
  };
  fs::path file = captureInPortableCopy();
  const std::string fileName = file.filename().string();
  DataPacket packet = loadExchangeFile(file);
  packet.records[0].set(size_t(packet.fieldIndex("F030101")), std::string("PLATZHALTER"));
  saveExchangeFile(file, packet);
  const std::string withPlaceholder = os::readWholeFile(file);
  ExchangeImport import(table_, questionnaire_, prompter_);
  int stored = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    std::string bytes = withPlaceholder;
    bytes.replace(bytes.find("PLATZHALTER"), 11, c.text);
    os::writeFileReplacing(file, bytes);
    if (!c.told.empty()) {
      prompter_.pressEnter();
      EXPECT_FALSE(import.ImportVorbereitung(file));
      EXPECT_EQ(prompter_.shown.back().text,
                "Der Fragebogen aus der Datei \"" + fileName +
                    "\" kann nicht unver\xE4ndert gespeichert werden:\r\n- Die Antwort auf die Frage F030101 (3.1.1 "
                    "Ihre Anmerkungen)" + c.told + "\r\nWollen Sie ihn trotzdem so importieren?");
      EXPECT_EQ(visibleRecords(), stored) << "nothing of the questionnaire is stored";
      EXPECT_EQ(os::readWholeFile(file), bytes);
      prompter_.answer(true);  // import it all the same
    }
    prompter_.answer(true);  // delete the file
    EXPECT_TRUE(import.ImportVorbereitung(file));
    ++stored;
    table_.GoBottom();
    EXPECT_EQ(table_.FieldText("F030101"), c.stored);
  }
}

TEST_F(TransferTest, CsvExportReadsBackInPythonUnderTheDelimiterRules) {
  addRecord(2, "03.01.2011", "02.01.2011", "4", "a;b");
  addRecord(1, "31.12.2010", "", "0", "zwei\r\nZeilen \"zitiert\" \xE4");
  ASSERT_TRUE(ExportiereCsv(table_, dir_ / "out.csv", ';', true, "Wahr", "Falsch"));
  EXPECT_EQ(runPython("import sys, csv\n"
                      "with open(sys.argv[1], encoding='cp1252', newline='') as f:\n"
                      "    for row in csv.reader(f, delimiter=';'):\n"
                      "        print(row)\n",
                      {(dir_ / "out.csv").string()}),
            "['Id', 'EDATUM', 'ADATUM', 'F010101', 'F010102', 'F020517', 'F030101']\n"
            // Quotation marks inside a value stay as they are (the workbook reads the file so).
            "['1', '31.12.2010', '', '0', '0', '5', 'zwei||Zeilen zitiert\" \xC3\xA4\"']\n"
            "['2', '03.01.2011', '02.01.2011', '4', '0', '5', 'a_b']\n");
}

TEST_F(TransferTest, EvaluationRangeComesFromDatesAndOpensTheWorkbook) {
  addRecord(1, "31.12.2010", "", "1", "");
  addRecord(2, "01.01.2011", "", "2", "");
  addRecord(3, "31.12.2011", "", "3", "");
  addRecord(4, "01.01.2012", "", "4", "");
  RangeTexts texts = rangeTexts({RangeChoice::CaptureDate, {2011, 1, 1}, {2011, 12, 31}});
  EXPECT_EQ(texts.query, "edatum >=ctod(\"01.01.2011\") .and. edatum <= ctod(\"31.12.2011\") ");
  EXPECT_EQ(texts.workbookName, "surva_Erfassung_in_01.01.2011-31.12.2011.xls");
  EXPECT_EQ(rangeTexts({}).rangeText, "(Alle B\xF6gen)");

  table_.Query(texts.query);
  table_.GoTop();
  os::writeFileReplacing(dir_ / "SurvaAus.owk", "template");
  fs::create_directories(dir_ / "Auswertung");
  std::vector<fs::path> opened;
  fs::path workbook = dir_ / "Auswertung" / texts.workbookName;
  EXPECT_EQ(writeEvaluation(table_, questionnaire_, dir_ / "SurvaAus.owk", workbook,
                            [&](const fs::path& file) {
                              opened.push_back(file);
                              return true;
                            }),
            EvaluationResult::Opened);
  table_.Query("");
  EXPECT_EQ(opened, std::vector<fs::path>{workbook});
  EXPECT_EQ(os::readWholeFile(workbook), "template");
  std::string data = os::readWholeFile(dir_ / "Auswertung" / "SurvaDaten.csv");
  EXPECT_NE(data.find("\r\n2;01.01.2011;"), std::string::npos) << data;
  EXPECT_NE(data.find("\r\n3;31.12.2011;"), std::string::npos) << data;
  EXPECT_EQ(data.find("\r\n1;"), std::string::npos) << data;
  EXPECT_EQ(data.find("\r\n4;"), std::string::npos) << data;
  EXPECT_EQ(os::readWholeFile(dir_ / "Auswertung" / "SurvaTitel.csv"),
            "Frage;Titel\r\nF010101;Empfang-Anmeldung\r\nF010102;F010102\r\nF020517;F020517\r\n"
            "F030101;Ihre Anmerkungen\r\n");
  EXPECT_EQ(visibleRecords(), 4) << "the query is lifted again";

  // Without a program for workbooks the files are written all the same.
  fs::remove(workbook);
  EXPECT_EQ(writeEvaluation(table_, questionnaire_, dir_ / "SurvaAus.owk", workbook,
                            [](const fs::path&) { return false; }),
            EvaluationResult::NotOpened);
  EXPECT_EQ(writeEvaluation(table_, questionnaire_, dir_ / "SurvaAus.owk", workbook, {}),
            EvaluationResult::NotOpened);
  EXPECT_EQ(os::readWholeFile(workbook), "template");
}

}  // namespace
}  // namespace surva
