// The program as a user meets it on a central installation holding 10,000
// questionnaires (the demo's question list, the table opened shared from
// disk): start-up until the main form is shown and its commands enabled,
// and saving one new questionnaire through the capture record.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdio>
#include <cstdlib>

#include "../engine/bench_folder.h"
#include "config/config_password.h"
#include "engine/mxe_engine.h"
#include "forms/main_form.h"
#include "survey/table_capture_record.h"
#include "survey/vantor_survey_table.h"
#include "testing/questionnaire_table.h"

namespace {

namespace fs = std::filesystem;

// Number of questionnaires put into the table; BM_SaveQuestionnaire numbers its new records from
// one past this, so they never share an ID with the filled rows.
constexpr int kQuestionnaires = 10'000;

// Lets the forms run without dialogs: each message is written to stderr so a run still shows it,
// and each question is answered false.
class SilentPrompter : public surva::Prompter {
 public:
  void inform(surva::MessageKind, std::string_view, std::string_view text) override {
    std::fprintf(stderr, "message: %.*s\n", int(text.size()), text.data());
  }
  bool ask(surva::MessageKind, std::string_view, std::string_view, surva::DefaultButton) override { return false; }
};

QApplication& application() {
  static int argc = 1;
  static char name[] = "bench_surva";
  static char* argv[] = {name, nullptr};
  // The last argument 0 keeps a platform the caller has already set; otherwise the offscreen
  // platform lets the forms be built with no display.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Constructed once per process on the first call; both benchmarks call application() before they
  // build a form.
  static QApplication app(argc, argv);
  return app;
}

std::vector<std::string> questions(const surva::TOSLini& ini) {
  std::vector<std::string> result;
  // The question IDs are the lines of the FRAGEN section that start with 'F'; the table's columns
  // and the values saved later both come from this list, so they match.
  for (const std::string& line : ini.ReadSectionValues("FRAGEN")) {
    if (line.starts_with('F')) result.push_back(line);
  }
  return result;
}

// <folder>/PRG with the demo's configuration and a table of kQuestionnaires answered questionnaires.
const fs::path& installation() {
  // The immediately invoked lambda builds the installation on the first call only; later calls
  // return the same path.
  static const fs::path prg = [] {
    fs::path folder = bench::benchFolder("bench-surva") / "PRG";
    fs::create_directories(folder);
    surva::TOSLini survaIni = surva::TOSLini::CreateFromFile(fs::path(SURVA_DEMO_DIR) / "surva.conf", "");
    // Both configurations are saved encrypted with the legacy password, which is the password
    // BM_SaveQuestionnaire uses to read surva.conf back.
    survaIni.Save(surva::stEncryptedText, surva::kLegacyConfigPassword, folder / "surva.conf");
    surva::TOSLini::CreateFromFile(fs::path(SURVA_DEMO_DIR) / "survau.conf", "")
        .Save(surva::stEncryptedText, surva::kLegacyConfigPassword, folder / "survau.conf");
    std::vector<surva::QuestionField> fields;
    // A question whose TYP is MEMO gets a memo column; every other question gets a numeric column.
    for (const std::string& id : questions(survaIni)) fields.push_back({id, survaIni.ReadString(id, "TYP", "") == "MEMO"});
    surva::createQuestionnaireTable(folder / "surva.osb", fields);
    using namespace vantor;
    zr::zr_SetDateFormat(ZR_DATE_STORED);
    // Opened exclusively for filling; if the open fails the process aborts, since neither
    // benchmark can run without the table.
    if (zr::zr_Use((folder / "surva.osb").c_str(), "FILL", ZR_OPEN_EXCLUSIVE, ZR_TABLE_FOX) <= 0) std::abort();
    for (int id = 1; id <= kQuestionnaires; ++id) {
      zr::zr_AppendBlank();
      zr::zr_PutLong("ID", id);
      zr::zr_PutDateString("EDATUM", "20111222");
      zr::zr_PutDateString("ADATUM", "20111220");
      for (const surva::QuestionField& field : fields) {
        if (field.memo) zr::zr_PutString(field.name.c_str(), "Freundliches Personal, lange Wartezeit");
        else zr::zr_PutLong(field.name.c_str(), (id + int(field.name.back())) % 6);
      }
    }
    // Committing and closing ends the exclusive use before any form opens the table.
    zr::zr_Commit();
    zr::zr_Close();
    return folder;
  }();
  return prg;
}

// The form gets the prompter, the table, the PRG folder and its "surva" path; the last two members
// are value-initialised.
surva::TMainForm::Services services(surva::Prompter& prompter, surva::SurveyTable& table) {
  return {prompter, table, installation(), installation() / "surva", {}, {}};
}

void BM_StartUpToUsableMainForm(benchmark::State& state) {
  application();
  const fs::path& prg = installation();
  SilentPrompter prompter;
  for (auto _ : state) {
    surva::VantorSurveyTable table;
    surva::TMainForm form(services(prompter, table));
    // Each iteration must reach the central installation with the edit button enabled; otherwise
    // the benchmark is skipped and the loop stops.
    if (!form.FormCreate() || !form.state.ZentralVersion || !form.BitBtn_Bearbeiten->isEnabled()) {
      state.SkipWithError("the main form did not start as the central installation");
      break;
    }
    form.show();
    // Showing the form and then processing events puts the handling of the queued events inside
    // the timed iteration.
    QApplication::processEvents();
    benchmark::DoNotOptimize(prg);
  }
}
BENCHMARK(BM_StartUpToUsableMainForm)->Unit(benchmark::kMillisecond);

void BM_SaveQuestionnaire(benchmark::State& state) {
  application();
  SilentPrompter prompter;
  surva::VantorSurveyTable table;
  // The form is created once, before the loop, so only the saving of records is timed.
  surva::TMainForm form(services(prompter, table));
  if (!form.FormCreate()) {
    state.SkipWithError("no start-up");
    return;
  }
  // Read back with the same password it was saved with; this decides, for each question, whether
  // it gets memo text or a number.
  surva::TOSLini survaIni = surva::TOSLini::CreateFromFile(installation() / "surva.conf", surva::kLegacyConfigPassword);
  std::vector<std::string> ids = questions(survaIni);
  surva::TableCaptureRecord record(table);
  // Each iteration takes the next unused ID, so no saved record repeats an ID from the table or
  // from an earlier iteration.
  int32_t next = kQuestionnaires + 1;
  for (auto _ : state) {
    record.begin(true, next++);
    // The date is given here in dotted form, while the fill stored the same day as "20111220".
    record.setValue("ADATUM", "20.12.2011");
    for (const std::string& id : ids) {
      record.setValue(id, survaIni.ReadString(id, "TYP", "") == "MEMO" ? "Sehr zufrieden" : "2");
    }
    record.post();
  }
}
BENCHMARK(BM_SaveQuestionnaire)->Unit(benchmark::kMillisecond);

}  // namespace
