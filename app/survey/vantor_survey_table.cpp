#include "survey/vantor_survey_table.h"

#include "engine/engine_reports.h"
#include "environment/vantor_env.h"
#include "os/code_page.h"
#include "os/os_error.h"
#include "survey/table_messages.h"
#include "table/vantor_table.h"
#include "ui/system_error_text.h"
#include "ui/user_error.h"
#include "vcl/component.h"
#include "vcl/exceptions.h"

namespace surva {

using vantor::TVantorTable;

namespace {

std::string text(std::string_view value) { return std::string(value); }

// The engine's report of a lock that another program or workstation held
// past the lock time-out.
constexpr int32_t kLockRefused = 1700;

// The error number of a full disk that a failed step's reports name, 0 for
// none. The engine reports a refusal of the system with the system's text
// for it, and the component raises with the report of the step that failed
// (its cause) in its text; the latest report may be a consequence of it.
int fullDiskReported(std::string_view raised, std::string_view latest) {
  for (const int code : kDiskFullErrors) {
    const std::string text = os::systemMessage(code);
    if (raised.find(text) != std::string_view::npos || latest.find(text) != std::string_view::npos) return code;
  }
  return 0;
}

// Runs a step of the table component. The component's own text ("Unable
// to go to the first record") is English and tells the user nothing to
// do, so a step that failed for a reason the user can act on says so: one
// that met another holder's lock throws TableLocked, one that found the
// disk full throws os::OsError with the system's error number (its text
// the component's, for the log). Every other failure passes as it is.
template <typename Step>
decltype(auto) explainingRefusal(Step&& step) {
  const uint64_t reportsBefore = vantor::EngineReportsSoFar();
  try {
    return std::forward<Step>(step)();
  } catch (const vcl::Exception& e) {
    if (vantor::EngineReportsSoFar() == reportsBefore) throw;
    const vantor::EngineReport& latest = vantor::LatestEngineReport();
    if (latest.code == kLockRefused) throw TableLocked(e.what());
    if (const int code = fullDiskReported(e.what(), latest.text)) throw os::OsError(code, e.what(), "");
    throw;
  }
}

}  // namespace

VantorSurveyTable::VantorSurveyTable(bool withEnvironment) : module_(std::make_unique<vcl::TDataModule>()) {
  module_->SetName("SurvaData");
  if (withEnvironment) {
    env_ = new vantor::TVantorEnv(module_.get());
    env_->SetName("VantorEnv1");
    env_->SetApplyTo(vantor::TVantorApplyTo{vantor::TVantorApplyType::atLocal});
    env_->SetDateFormat(vantor::TVantorDateFrmt::dfGerman);
    env_->SetDeleted(true);
  }
  table_ = new TVantorTable(module_.get());
  table_->SetName("VantorTable_Surva");
  table_->SetOEMTranslate(false);
  // An index that may not hold every questionnaire would show one twice or
  // find the wrong one: it is rebuilt before the table is used, at once
  // where the table is held alone, else by Open.
  table_->OnIndexDamaged = [this](TVantorTable& table, const std::string&) {
    if (table.Exclusive()) table.Reindex();
    else indexDamaged_ = true;
  };
}

VantorSurveyTable::~VantorSurveyTable() {
  if (table_->Active()) table_->Close();
  delete table_;
  delete env_;
}

std::unique_ptr<SurveyTable> VantorSurveyTable::NewTable() const { return std::make_unique<VantorSurveyTable>(false); }

void VantorSurveyTable::SetLocation(const std::filesystem::path& folder, std::string_view tableName) {
  std::string name = folder.string();
  if (name.empty() || name.back() != '/') name += '/';
  table_->SetDatabaseName(name);
  table_->SetTableName(text(tableName));
}

void VantorSurveyTable::SetExclusive(bool exclusive) { table_->SetExclusive(exclusive); }
void VantorSurveyTable::Open() {
  indexDamaged_ = false;
  explainingRefusal([this] { table_->Open(); });
  if (indexDamaged_) rebuildIndexAlone();
}

void VantorSurveyTable::rebuildIndexAlone() {
  table_->Close();
  table_->SetExclusive(true);
  bool rebuilt = false;
  try {
    table_->Open();  // the handler rebuilds the index
    table_->Close();
    rebuilt = true;
  } catch (...) {
    // Other workstations hold the table, or the rebuild failed: the table stays closed.
  }
  table_->SetExclusive(false);
  if (!rebuilt) throw UserError(kIndexNeedsRebuild);
  table_->Open();
}
void VantorSurveyTable::Close() { table_->Close(); }
bool VantorSurveyTable::Active() const { return table_->Active(); }

void VantorSurveyTable::GoTop() {
  explainingRefusal([this] { table_->GoTop(); });
}
void VantorSurveyTable::GoBottom() {
  explainingRefusal([this] { table_->GoBottom(); });
}
void VantorSurveyTable::First() {
  explainingRefusal([this] { table_->First(); });
}
void VantorSurveyTable::Next() {
  explainingRefusal([this] { table_->Next(); });
}
bool VantorSurveyTable::Eof() const { return table_->Eof(); }
int32_t VantorSurveyTable::RecNo() const { return table_->Active() ? table_->RecNo() : 0; }
void VantorSurveyTable::Go(int32_t recNo) {
  explainingRefusal([&] { table_->Go(recNo); });
}
bool VantorSurveyTable::Seek(std::string_view key) {
  return explainingRefusal([&] { return table_->Seek(text(key)); });
}

void VantorSurveyTable::Insert() {
  explainingRefusal([this] { table_->Insert(); });
}
// A record lock that another workstation holds is told by the caller, who
// knows which questionnaire it is.
void VantorSurveyTable::Edit() { table_->Edit(); }
void VantorSurveyTable::Post() {
  explainingRefusal([this] { table_->Post(); });
}
void VantorSurveyTable::Cancel() { table_->Cancel(); }
void VantorSurveyTable::Delete() {
  explainingRefusal([this] { table_->Delete(); });
}
std::filesystem::path VantorSurveyTable::GetFullTableName() { return table_->GetFullTableName(); }

int32_t VantorSurveyTable::GetInteger(std::string_view fieldName) {
  return explainingRefusal([&] { return table_->GetInteger(text(fieldName)); });
}
int VantorSurveyTable::FieldCount() const { return table_->Active() ? table_->FieldCount() : 0; }
std::string VantorSurveyTable::FieldName(int index) const { return table_->Fields(index)->FieldName(); }

char VantorSurveyTable::FieldType(int index) const {
  std::string type = table_->FieldType(FieldName(index));
  return type.empty() ? 'C' : type[0];
}

int VantorSurveyTable::FieldSize(int index) const { return table_->Fields(index)->Size(); }

std::string VantorSurveyTable::FieldText(std::string_view fieldName) const {
  return table_->FieldByName(fieldName).AsString();
}

void VantorSurveyTable::SetFieldText(std::string_view fieldName, std::string_view value) {
  vcl::TField& field = table_->FieldByName(fieldName);
  // An empty text is no date and no number: the field becomes blank.
  if (value.empty()) field.Clear();
  else field.SetAsString(value);
}

bool VantorSurveyTable::EvalLogical(std::string_view expression) {
  return explainingRefusal([&] { return table_->EvalLogical(text(expression)); });
}

int VantorSurveyTable::TagArea(std::string_view tagName) { return table_->Active() ? table_->TagArea(text(tagName)) : 0; }

std::string VantorSurveyTable::TagKey(std::string_view tagName) {
  const vantor::TTagStructure* tags = table_->Active() ? table_->TagInfo() : nullptr;
  if (tags == nullptr) return {};
  for (const vantor::RTagInfo& tag : tags->entries) {
    if (os::equalsIgnoringCase(tag.cpTagName, tagName)) return tag.cpKeyExpr;
  }
  return {};
}

bool VantorSurveyTable::AddTag(std::string_view tagName, std::string_view expression) {
  return table_->IndexTag("", text(tagName), text(expression), 0, false, "") > 0;
}

int VantorSurveyTable::SetOrder(int order) { return table_->SetOrder(int16_t(order)); }
int VantorSurveyTable::IndexOrd() const { return table_->Active() ? table_->IndexOrd() : 0; }
void VantorSurveyTable::Reindex() { table_->Reindex(); }

int32_t VantorSurveyTable::Query(std::string_view expression) {
  return explainingRefusal([&] { return table_->Query(text(expression)); });
}
void VantorSurveyTable::Pack() { table_->Pack(); }

bool VantorSurveyTable::CopyStructureExtended(const std::filesystem::path& fileName) {
  return table_->CopyStructureExtended(fileName.string());
}

bool VantorSurveyTable::CreateFrom(const std::filesystem::path& newFileName,
                                   const std::filesystem::path& structureFileName, int tableType) {
  return table_->CreateFrom(newFileName.string(), structureFileName.string(), int16_t(tableType));
}

bool VantorSurveyTable::AppendFrom(const std::filesystem::path& fileName, int sourceType,
                                   std::string_view scopeExpression) {
  return table_->AppendFrom(fileName.string(), int16_t(sourceType), text(scopeExpression));
}

}  // namespace surva
