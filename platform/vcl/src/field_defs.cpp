/*
 * Keeps ordered lists of field and index definitions, each held by unique_ptr, with
 * case-insensitive lookup by name and a link back to the owning dataset. Add appends a
 * heap-allocated definition, so the returned reference survives later Adds and lasts until Clear.
 * Update asks the dataset to rebuild the list, but only while Updated is false and a dataset is
 * attached.
 */
#include "vcl/field_defs.h"

#include "os/code_page.h"
#include "vcl/dataset.h"
#include "vcl/fields.h"

namespace vcl {
namespace {

// The position of the definition named `name` without regard to case, or -1.
template <typename Defs>
int positionOf(const Defs& defs, std::string_view name) {
  // The first match wins, so of two definitions whose names differ only in case, the earlier one
  // is found.
  for (size_t i = 0; i < defs.size(); ++i) {
    if (os::equalsIgnoringCase(defs[i]->Name, name)) return int(i);
  }
  return -1;
}

}  // namespace

bool IsBlobType(TFieldType type) {
  return type == TFieldType::ftBlob || type == TFieldType::ftMemo || type == TFieldType::ftGraphic;
}

std::unique_ptr<TField> TFieldDef::CreateField() const { return CreateFieldOfType(DataType, Name, Size); }

TFieldDef& TFieldDefs::Add(std::string name, TFieldType type, int size, bool required) {
  auto def = std::make_unique<TFieldDef>();
  def->Name = std::move(name);
  def->DataType = type;
  def->Size = size;
  def->Required = required;
  // FieldNo is 1-based and is taken from Count before the push: the first definition gets 1 and
  // the third gets 3.
  def->FieldNo = Count() + 1;
  defs_.push_back(std::move(def));
  return *defs_.back();
}

void TFieldDefs::Clear() { defs_.clear(); }

TFieldDef* TFieldDefs::Find(std::string_view name) const {
  const int index = IndexOf(name);
  // A missing name gives nullptr rather than throwing, so callers must check the result.
  return index < 0 ? nullptr : defs_[size_t(index)].get();
}

int TFieldDefs::IndexOf(std::string_view name) const { return positionOf(defs_, name); }

void TFieldDefs::Update() {
  // Nothing happens once Updated is set, so repeated calls do not rebuild the list.
  if (!Updated && dataSet_ != nullptr) dataSet_->InitFieldDefs();
}

TIndexDef& TIndexDefs::Add(std::string name, std::string fields, TIndexOptions options) {
  auto def = std::make_unique<TIndexDef>();
  def->Name = std::move(name);
  def->Fields = std::move(fields);
  def->Options = options;
  defs_.push_back(std::move(def));
  return *defs_.back();
}

void TIndexDefs::Clear() { defs_.clear(); }

TIndexDef* TIndexDefs::Find(std::string_view name) const {
  const int index = IndexOf(name);
  return index < 0 ? nullptr : defs_[size_t(index)].get();
}

int TIndexDefs::IndexOf(std::string_view name) const { return positionOf(defs_, name); }

void TIndexDefs::Update() {
  if (!Updated && dataSet_ != nullptr) dataSet_->UpdateIndexDefs();
}

}  // namespace vcl
