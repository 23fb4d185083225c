// Seeks, keys, scopes and ranges on the current order. The key and range
// calls other table components of the platform offer (FindKey, SetKey and
// GotoKey, SetRangeStart ... ApplyRange) are mapped onto the engine's seek
// and scope; every typed key value, whichever call brings it, becomes the
// key text the engine's orders compare through KeyValueToText: numbers
// always with '.' whatever the program's decimal separator, dates as
// yyyymmdd whatever the program's date format, truth values as T or F.
#include "table/area_restore.h"
#include "table/vantor_table.h"
#include "table/xbase_text.h"
#include "vcl/date_time.h"

namespace vantor {

using vcl::TBookmarkFlag;
using vcl::TDataSetState;
using vcl::Variant;

namespace {

std::string text(const char* value) { return value != nullptr ? value : ""; }

}  // namespace

std::string TVantorTable::KeyValueToText(const Variant& keyValues) {
  const Variant& value = keyValues.IsArray() ? (keyValues.ArrayLength() > 0 ? keyValues[0] : Variant()) : keyValues;
  switch (value.kind()) {
    case Variant::Kind::Integer: return std::to_string(value.AsInteger());
    // A logical order's key is T or F, and the engine reads a key text by
    // its first letter: ".T." would be sought as false.
    case Variant::Kind::Boolean: return value.AsBoolean() ? "T" : "F";
    // Keys hold numbers in record form, with a '.', never the locale's separator.
    case Variant::Kind::Float: return xbase_text::number(value.AsFloat());
    // Dates as records and keys hold them; the program's date text would
    // match no key of a date order.
    case Variant::Kind::DateTime: return vcl::DateToYyyymmdd(value.AsDateTime());
    case Variant::Kind::String: return value.AsString();
    default: return {};
  }
}

bool TVantorTable::SeekKeyText(const std::string& key, bool nearest) {
  eng_Select(iWA);
  AreaRestore restore(*this);
  // The nearest search seeks softly just for itself, unless the table seeks softly anyway.
  if (nearest && !FSoftSeek) {
    restore.KeepSoftSeek(false);
    eng_SetSoftSeek(true);
  }
  const bool found = eng_Seek(key.c_str()) != 0;
  restore.Restore();
  // A soft seek that finds no equal key stands on the next greater one (or
  // at the end): that is the record the nearest search is after.
  if (found || nearest) {
    const bool atEnd = eng_Eof() != 0;
    if (!FSpeedMode) setRecordInfo(ActiveBuffer(), eng_RecNo(), atEnd ? TBookmarkFlag::bfEOF : TBookmarkFlag::bfCurrent);
    BeforeMove();
    Resync({});
    AfterMove();
  } else {
    eng_Go(FRecNo);
  }
  return found;
}

bool TVantorTable::FindKey(const Variant& keyValues) {
  if (iWA > 0 && !FIndexName.empty()) return SeekKeyText(KeyValueToText(keyValues), false);
  if (iWA == 0) RaiseTableError("Cannot perform this operation on a closed table");
  CheckActiveOrder();
  return false;
}

void TVantorTable::FindNearest(const Variant& keyValues) {
  CheckOpen();
  CheckActiveOrder();
  SeekKeyText(KeyValueToText(keyValues), true);
}

bool TVantorTable::Found() { return SelectIfOpen() && eng_Found() != 0; }

std::string TVantorTable::Descend(const std::string& value) { return text(eng_Descend(value.c_str())); }

void TVantorTable::EnterSetKey(TVantorRangeSet range, bool clear) {
  if (iWA == 0) RaiseTableError("Cannot perform this operation on a closed table");
  CheckActiveOrder();
  CheckBrowseMode();
  FRangeSet = range;
  FOldRec = ActiveBuffer() != nullptr ? recordNumberOf(ActiveBuffer()) : 0;
  SetState(TDataSetState::dsSetKey);
  if (clear && ActiveBuffer() != nullptr) InternalInitRecord(ActiveBuffer());
  DataEvent(vcl::TDataEvent::deDataSetChange, 0);
}

void TVantorTable::SetKey() { EnterSetKey(TVantorRangeSet::rsNone, true); }
void TVantorTable::EditKey() { EnterSetKey(TVantorRangeSet::rsNone, false); }

bool TVantorTable::GotoKeyValue(bool nearest) {
  if (iWA == 0) RaiseTableError("Cannot perform this operation on a closed table");
  CheckActiveOrder();
  const std::string name = IndexKeyField();
  vcl::TField* field = FindField(name);
  // The key typed while the dataset was in dsSetKey, read before leaving
  // that state: as its field's value, which becomes the key text as any
  // other key value does, and as the text put back when the search raises.
  const Variant typed = field != nullptr ? field->AsVariant() : Variant();
  const std::string value = field != nullptr ? field->AsString() : std::string();
  AreaRestore restore(*this);
  bool found = false;
  try {
    SetState(TDataSetState::dsBrowse);
    if (iWA > 0) found = SeekKeyText(KeyValueToText(typed), nearest);
    if (!found && !nearest) setRecordInfo(ActiveBuffer(), FOldRec, TBookmarkFlag::bfCurrent);
    Resync({});
  } catch (...) {
    // A search that raised leaves the dataset as before the call, showing
    // the key typed, for the program to seek once more: never the key as
    // a record of the table, which an edit would take for one.
    SetState(TDataSetState::dsSetKey);
    if (field != nullptr && field->AsString() != value) {
      InternalInitRecord(ActiveBuffer());
      field->SetAsString(value);
    }
    throw;
  }
  return found;
}

bool TVantorTable::GotoKey() { return GotoKeyValue(false); }

void TVantorTable::GotoNearest() {
  CheckOpen();
  GotoKeyValue(true);
}

void TVantorTable::GotoCurrent(TVantorTable& table) { Go(table.RecNo()); }

// --- Ranges

void TVantorTable::SetRangeStart() {
  EnterSetKey(TVantorRangeSet::rsStart, true);
  FRangeStart = Variant();
}

void TVantorTable::SetRangeEnd() {
  EnterSetKey(TVantorRangeSet::rsEnd, true);
  FRangeEnd = Variant();
}

void TVantorTable::EditRangeStart() { SetRangeStart(); }
void TVantorTable::EditRangeEnd() { SetRangeEnd(); }

void TVantorTable::RecordRangeValue(vcl::TField* field) {
  const Variant value = field->AsVariant();
  if (FRangeSet == TVantorRangeSet::rsStart) FRangeStart = value;
  else if (FRangeSet == TVantorRangeSet::rsEnd) FRangeEnd = value;
}

void TVantorTable::ApplyRange() {
  if (iWA == 0) RaiseTableError("Cannot perform this operation on a closed table");
  CheckActiveOrder();
  const TVantorRangeSet typed = FRangeSet;
  try {
    FRangeSet = TVantorRangeSet::rsNone;
    SetState(TDataSetState::dsBrowse);
    SetRange(FRangeStart, FRangeEnd);
  } catch (...) {
    // The range is not in force (SetScope put the scope back): the dataset
    // takes the bounds typed again, as before the call.
    SetState(TDataSetState::dsSetKey);
    FRangeSet = typed;
    throw;
  }
}

void TVantorTable::SetRange(const Variant& startValues, const Variant& endValues) {
  SetScope(KeyValueToText(startValues), KeyValueToText(endValues));
}

void TVantorTable::CancelRange() { SetScope("", ""); }

std::string TVantorTable::GetScope(int16_t whichScope) {
  return SelectIfOpen() ? text(eng_GetScope(whichScope)) : std::string();
}

bool TVantorTable::RYOKeyAdd(const std::string& tagName, const std::string& keyValue) {
  CheckOpen();
  eng_Select(iWA);
  const bool result = eng_RYOKeyAdd(tagName.c_str(), keyValue.c_str()) != 0;
  FCountNeedsRefresh = true;
  Resync({});
  return result;
}

bool TVantorTable::RYOKeyDrop(const std::string& tagName) {
  CheckOpen();
  eng_Select(iWA);
  const bool result = eng_RYOKeyDrop(tagName.c_str()) != 0;
  FCountNeedsRefresh = true;
  return result;
}

}  // namespace vantor
