#include "survey/vantor_survey_table.h"

#include "engine/engine_reports.h"
#include "environment/vantor_env.h"
#include "os/code_page.h"
#include "survey/table_messages.h"
#include "table/vantor_table.h"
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

// Runs a step of the table component. A step that failed because the engine
// met another holder's lock throws TableLocked: the component's own text
// ("Unable to go to the first record") is English and tells the user
// nothing to do. Every other failure passes as it is.
template <typename Step>
decltype(auto) unlessLocked(Step&& step) {
  const uint64_t reportsBefore = vantor::EngineReportsSoFar();
  try {
    return std::forward<Step>(step)();
  } catch (const vcl::Exception& e) {
    if (vantor::EngineReportsSoFar() != reportsBefore && vantor::LatestEngineReport().code == kLockRefused) {
      throw TableLocked(e.what());
    }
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
  unlessLocked([this] { table_->Open(); });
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
  unlessLocked([this] { table_->GoTop(); });
}
void VantorSurveyTable::GoBottom() {
  unlessLocked([this] { table_->GoBottom(); });
}
void VantorSurveyTable::First() {
  unlessLocked([this] { table_->First(); });
}
void VantorSurveyTable::Next() {
  unlessLocked([this] { table_->Next(); });
}
bool VantorSurveyTable::Eof() const { return table_->Eof(); }
int32_t VantorSurveyTable::RecNo() const { return table_->Active() ? table_->RecNo() : 0; }
void VantorSurveyTable::Go(int32_t recNo) {
  unlessLocked([&] { table_->Go(recNo); });
}
bool VantorSurveyTable::Seek(std::string_view key) {
  return unlessLocked([&] { return table_->Seek(text(key)); });
}

void VantorSurveyTable::Insert() {
  unlessLocked([this] { table_->Insert(); });
}
// A record lock that another workstation holds is told by the caller, who
// knows which questionnaire it is.
void VantorSurveyTable::Edit() { table_->Edit(); }
void VantorSurveyTable::Post() {
  unlessLocked([this] { table_->Post(); });
}
void VantorSurveyTable::Cancel() { table_->Cancel(); }
void VantorSurveyTable::Delete() {
  unlessLocked([this] { table_->Delete(); });
}
std::filesystem::path VantorSurveyTable::GetFullTableName() { return table_->GetFullTableName(); }

int32_t VantorSurveyTable::GetInteger(std::string_view fieldName) {
  return unlessLocked([&] { return table_->GetInteger(text(fieldName)); });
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
  return unlessLocked([&] { return table_->EvalLogical(text(expression)); });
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
  return unlessLocked([&] { return table_->Query(text(expression)); });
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
