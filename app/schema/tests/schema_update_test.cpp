// The start-up update on real tables: a table of the old numbering with
// answers gains its new fields and has every answer moved once (python3-
// dbfread reads the file before and after), a second start changes
// nothing, and an update that cannot finish leaves the original table.
#include "schema/schema_update.h"

#include <gtest/gtest.h>

#include "config/config_password.h"
#include "os/file.h"
#include "schema/osl_db.h"
#include "survey/vantor_survey_table.h"
#include "testing/questionnaire_table.h"
#include "testing/run_python.h"
#include "testing/temp_folder.h"

namespace surva {
namespace {

namespace fs = std::filesystem;

// Prints the F-field names, then one line per record: its ID and each answer's repr, so an empty
// text field shows as ''.
const char kReadAnswers[] =
    "import sys, dbfread\n"
    "t = dbfread.DBF(sys.argv[1])\n"
    "names = [n for n in t.field_names if n.startswith('F')]\n"
    "print(' '.join(names))\n"
    "for r in t:\n"
    "    print(r['ID'], ' '.join(repr(r[n]) for n in names))\n";

class SchemaUpdateTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    std::vector<QuestionField> old;
    // Builds F020501 to F020515; n = 7 gives "F0205" + "0" + "7", that is "F020507".
    for (int n = 1; n <= 15; ++n) old.push_back({"F0205" + std::string(n < 10 ? "0" : "") + std::to_string(n)});
    createQuestionnaireTable(dir_ / "surva.osb", old);
    table_.SetLocation(dir_, "surva.osb");
    table_.Open();
    // Questionnaire k answers question n with (n + k) % 5.
    for (int k = 1; k <= 3; ++k) {
      table_.Insert();
      table_.SetFieldText("ID", std::to_string(k));
      table_.SetFieldText("EDATUM", "0" + std::to_string(k) + ".02.2011");
      for (int n = 1; n <= 15; ++n) table_.SetFieldText(old[n - 1].name, std::to_string((n + k) % 5));
      table_.Post();
    }
    // The question list has T02, which questions() skips, F020501 to F020517, and F030101 typed
    // MEMO. The two old fields F020516 and F020517 and the memo are missing, so an update is due.
    std::string questions = "[FRAGEN]\r\nT02\r\n";
    for (int n = 1; n <= 17; ++n) questions += "F0205" + std::string(n < 10 ? "0" : "") + std::to_string(n) + "\r\n";
    questions += "F030101\r\n[F030101]\r\nTYP=MEMO\r\n";
    TOSLini::CreateFromTEXT(std::u16string(questions.begin(), questions.end()), "")
        .Save(stEncryptedText, kLegacyConfigPassword, dir_ / "surva.conf");
    // The user file has no VERSION, so it reads 0; its two sections are the ones the migration
    // renames.
    TOSLini::CreateFromTEXT(u"[F020515]\r\nTitel=2.5.15 Wartezeit\r\n[F020513]\r\nSICHTBAR=0\r\n", "")
        .Save(stPlainText, kLegacyConfigPassword, dir_ / "survau.conf");
    loadConfiguration();
  }
  void TearDown() override {
    if (table_.Active()) table_.Close();
    TempFolderTest::TearDown();
  }

  void loadConfiguration() {
    survaIni_ = TOSLini::CreateFromFile(dir_ / "surva.conf", kLegacyConfigPassword);
    userIni_ = TOSLini::CreateFromFile(dir_ / "survau.conf", kLegacyConfigPassword);
  }
  SchemaUpdate update() { return SchemaUpdate(table_, survaIni_, userIni_, dir_, "surva.osb", kLegacyConfigPassword); }
  std::string answers() { return runPython(kReadAnswers, {(dir_ / "surva.osb").string()}); }

  VantorSurveyTable table_;
  TOSLini survaIni_, userIni_;
};

TEST_F(SchemaUpdateTest, OldAnswersMoveToTheirNewFieldsOnceAndTheTagSurvives) {
  // Baseline: questionnaire 1 answers F020501 with (1 + 1) % 5 = 2 and F020507 with (7 + 1) % 5 =
  // 3.
  ASSERT_EQ(answers(),
            "F020501 F020502 F020503 F020504 F020505 F020506 F020507 F020508 F020509 F020510 F020511 F020512 "
            "F020513 F020514 F020515\n"
            "1 2 3 4 0 1 2 3 4 0 1 2 3 4 0 1\n"
            "2 3 4 0 1 2 3 4 0 1 2 3 4 0 1 2\n"
            "3 4 0 1 2 3 4 0 1 2 3 4 0 1 2 3\n");
  update().Run();
  EXPECT_TRUE(table_.Active());
  // Old 2.5.2-2.5.6 move up by one, 2.5.7-2.5.15 by two; 2.5.2 and 2.5.8 are new (0).
  EXPECT_EQ(answers(),
            "F020501 F020502 F020503 F020504 F020505 F020506 F020507 F020508 F020509 F020510 F020511 F020512 "
            "F020513 F020514 F020515 F020516 F020517 F030101\n"
            "1 2 0 3 4 0 1 2 0 3 4 0 1 2 3 4 0 1 ''\n"
            "2 3 0 4 0 1 2 3 0 4 0 1 2 3 4 0 1 2 ''\n"
            "3 4 0 0 1 2 3 4 0 0 1 2 3 4 0 1 2 3 ''\n");
  // The ID tag is present after the rebuild, with key ID.
  EXPECT_GT(table_.TagArea("ID"), 0);
  EXPECT_EQ(table_.TagKey("ID"), "ID");
  EXPECT_TRUE(fs::exists(dir_ / "surva.osb.bak"));
  EXPECT_FALSE(fs::exists(dir_ / "tmpStruc.dbf"));

  // Reloading reads what MigriereDaten saved rather than the objects in memory.
  loadConfiguration();
  EXPECT_EQ(userIni_.ReadInteger("PROGRAMM", "VERSION", 0), 20);
  // Section F020515 moved to F020517 with its number text rewritten; F020513's SICHTBAR moved into
  // the freed F020515.
  EXPECT_EQ(userIni_.ReadString("F020517", "Titel", ""), "2.5.17 Wartezeit");
  EXPECT_EQ(userIni_.ReadString("F020515", "SICHTBAR", ""), "0");
  EXPECT_FALSE(userIni_.SectionExists("F020513"));
  EXPECT_TRUE(survaIni_.IsEncrypted()) << "surva.conf keeps its enciphered form";

  // The next start finds nothing to do and leaves the file as it is.
  std::string before = os::readWholeFile(dir_ / "surva.osb");
  // Reopening gives the update a table as at a new start; PruefeUpdate then sees VERSION 20 and
  // every field present.
  table_.Close();
  table_.Open();
  SchemaUpdate again = update();
  EXPECT_FALSE(again.PruefeUpdate());
  EXPECT_EQ(os::readWholeFile(dir_ / "surva.osb"), before);
}

// With VERSION back at 0 the update runs again. F020517 is present, though, so no answer is
// copied, and ErgaenzeFelder finds no missing field.
TEST_F(SchemaUpdateTest, AMigratedTableIsNotMovedAgainWhenTheVersionIsLost) {
  update().Run();
  std::string migrated = answers();
  fs::remove(dir_ / "survau.conf");  // the marker lost: VERSION reads 0 again
  loadConfiguration();
  update().Run();
  EXPECT_EQ(answers(), migrated);
  // A rebuild would have picked ".bak1", since ".bak" is taken from the first run.
  EXPECT_FALSE(fs::exists(dir_ / "surva.osb.bak1")) << "no field was missing, so the table was not rebuilt";
}

TEST_F(SchemaUpdateTest, AFailedRebuildPutsTheOriginalTableBack) {
  std::string original = os::readWholeFile(dir_ / "surva.osb");
  std::string index = os::readWholeFile(dir_ / "surva.cdx");
  // A field type the engine refuses makes the new table's creation fail after the rename.
  EXPECT_THROW(AddTableFields(table_, dir_, "surva.osb", {{"F020516", "N", 0, 0, "0"}, {"BAD", "?", 3, 0, ""}}),
               ESchemaChange);
  EXPECT_TRUE(table_.Active());
  EXPECT_EQ(os::readWholeFile(dir_ / "surva.osb"), original);
  EXPECT_EQ(os::readWholeFile(dir_ / "surva.cdx"), index);
  EXPECT_FALSE(fs::exists(dir_ / "tmpStruc.dbf"));
  table_.GoBottom();
  // The restored table is open and still holds the three questionnaires, the last one with ID 3.
  EXPECT_EQ(table_.GetInteger("ID"), 3);
}

TEST_F(SchemaUpdateTest, ATableInUseElsewhereIsLeftAloneWithTheUpdateMessage) {
  // A second table object keeps the file open, so the exclusive open in AddTableFields fails
  // before anything is moved.
  VantorSurveyTable other(false);
  other.SetLocation(dir_, "surva.osb");
  other.Open();
  std::string original = os::readWholeFile(dir_ / "surva.osb");
  SchemaUpdate blocked = update();
  ASSERT_TRUE(blocked.PruefeUpdate());
  try {
    blocked.ErgaenzeFelder();
    FAIL() << "the update ran on a table in use";
  } catch (const EUpdateFailed& e) {
    EXPECT_STREQ(e.what(),
                 "Das Update kann nicht installiert werden! Die Programmdatei befindet sich in Verwendung!\n\r"
                 "Versuchen Sie es sp\xE4ter erneut!");
  }
  EXPECT_TRUE(table_.Active());
  EXPECT_EQ(os::readWholeFile(dir_ / "surva.osb"), original);
  // No backup exists, because the failure came before the rename.
  EXPECT_FALSE(fs::exists(dir_ / "surva.osb.bak"));
  other.Close();
}

}  // namespace
}  // namespace surva
