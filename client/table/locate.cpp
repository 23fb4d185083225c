// Searching and the master-detail link: Locate and Lookup answer with an
// index seek when an order fits the key field and otherwise with an xBase
// query the engine evaluates; a detail table limits its current order to
// the master's key with the engine's scope and gives new records the
// master's key values.
#include <cmath>

#include "os/code_page.h"
#include "table/area_restore.h"
#include "table/vantor_table.h"
#include "table/xbase_text.h"
#include "vcl/numbers.h"

namespace vantor {

using vcl::TFieldType;
using vcl::TLocateOption;
using vcl::Variant;

namespace {

bool isIntegerType(TFieldType type) { return type == TFieldType::ftSmallint || type == TFieldType::ftInteger; }
bool isFloatType(TFieldType type) { return type == TFieldType::ftFloat || type == TFieldType::ftCurrency; }
bool isDateType(TFieldType type) { return type == TFieldType::ftDate || type == TFieldType::ftDateTime; }

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

std::string padRight(std::string text, size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

std::string padLeft(std::string text, size_t width, char fill) {
  if (text.size() < width) text.insert(0, width - text.size(), fill);
  return text;
}

const Variant& elementAt(const Variant& values, size_t index) {
  if (values.IsArray()) return values[index];
  return values;
}

// One term of a locate condition, comparing `field` with `value`.
std::string locateTerm(vcl::TField& field, const Variant& value, bool caseInsensitive, bool partial, bool single) {
  const std::string& name = field.FieldName();
  const TFieldType type = field.DataType();
  // A string term compares the field, wrapped in UPPER when case is ignored, with the value. For a
  // full key the value is padded with spaces to the field's size, so it equals the stored
  // fixed-width text. The value is not upper-cased here: Locate upper-cases the whole expression
  // afterwards.
  if (type == TFieldType::ftString) {
    const std::string operand = caseInsensitive ? "UPPER(" + name + ")" : name;
    const std::string text = value.AsString();
    return operand + "=" + xbase_text::literal(partial ? text : padRight(text, size_t(field.Size())));
  }
  // A null number leaves the right side of the comparison empty.
  if (isIntegerType(type)) return name + "=" + (value.IsNull() ? std::string() : std::to_string(value.AsInteger()));
  if (type == TFieldType::ftBoolean) return name + (value.AsBoolean() ? "= .T." : "= .F.");
  if (isFloatType(type)) return name + "=" + (value.IsNull() ? std::string() : xbase_text::number(value.AsFloat()));
  if (isDateType(type)) {
    // With several fields, or a value whose text is longer than 7 characters, the whole date is
    // compared as yyyymmdd. Otherwise a value of, say, 6 digits compares only the first 6
    // characters of DTOS.
    if (!single || value.AsString().size() > 7)
      return "DTOS(" + name + ") = " + xbase_text::literal(vcl::DateToYyyymmdd(value.AsDateTime()));
    // A shorter value is the start of the date: a year, or a year and month.
    const std::string digits = std::to_string(value.AsInteger());
    return "LEFT( DTOS(" + name + "), " + std::to_string(digits.size()) + ") = " + xbase_text::literal(digits);
  }
  return {};
}

}  // namespace

// --- Key field lists

std::string TVantorTable::IndexKeyFieldList(std::string_view expression) {
  // Splits an index expression into its field names, joined by ';'. For "UPPER(NAME)+STR(ID,5)",
  // '(' drops UPPER and STR, ')' ends NAME, the comma ends ID, and the 5 is dropped, giving
  // "NAME;ID".
  std::string list;
  std::string token;
  bool inParentheses = false;
  const auto endToken = [&] {
    // Tokens that hold a comparison sign, or that start with a digit such as a STR width, are not
    // field names and are left out.
    if (!token.empty() && token.find_first_of("=<>$#") == std::string::npos && !(token[0] >= '0' && token[0] <= '9'))
      list += token + ";";
    token.clear();
  };
  // The appended '+' ends the last token, so a trailing field name also enters the list.
  const std::string text = std::string(expression) + "+";
  for (char c : text) {
    if (c == '(') {
      inParentheses = true;
      token.clear();
    } else if (c == ')') {
      inParentheses = false;
      endToken();
    } else if (c == '+' || c == '-' || (c == ',' && inParentheses)) {
      endToken();
    } else if (c != ' ') {
      token += c;
    }
  }
  // Drops the trailing separator; an expression with no field names gives an empty list.
  if (!list.empty()) list.pop_back();
  return list;
}

// Returns the n-th (0-based) upper-cased key field: with "NAME;ID", n=1 gives "ID". A list without
// ';' is returned whole for any n, and an n past the last entry gives an empty string.
std::string TVantorTable::KeyFieldByIndex(int n) {
  const std::string list = os::toUpper(IndexKeyFieldList(IndexKey()));
  if (list.find(';') == std::string::npos) return list;
  size_t start = 0;
  for (int i = 0; i < n; ++i) {
    start = list.find(';', start);
    if (start == std::string::npos) return {};
    ++start;
  }
  return list.substr(start, list.find(';', start) - start);
}

// --- Locate

bool TVantorTable::SeekByKey(const std::vector<vcl::TField*>& fields, const Variant& keyValues, AreaRestore& restore,
                             vcl::TLocateOptions options) {
  // The value taken as its field's type, then made key text as every key value is.
  const Variant& value = elementAt(keyValues, 0);
  std::string key;
  // Only the first field and the first key value take part. A type not handled below leaves the
  // key empty.
  const TFieldType type = fields.empty() ? TFieldType::ftUnknown : fields[0]->DataType();
  if (type == TFieldType::ftString) {
    key = value.AsString();
    // An order built on UPPER( holds upper-case keys, so the searched text must be upper-cased as
    // well.
    if (contains(os::toUpper(IndexKey()), "UPPER(")) key = os::toUpper(key);
  } else if (isIntegerType(type)) {
    key = KeyValueToText(Variant(value.AsInteger()));
  } else if (type == TFieldType::ftBoolean) {
    key = KeyValueToText(Variant(value.AsBoolean()));
  } else if (isFloatType(type)) {
    key = KeyValueToText(Variant(value.AsFloat()));
  } else if (isDateType(type)) {
    key = KeyValueToText(Variant::FromDateTime(value.AsDateTime()));
  }
  const bool complete = !options.contains(TLocateOption::loPartialKey);
  // The area's exact setting is noted before it changes, so Restore can put it back.
  restore.KeepExact();
  eng_SysProp(ZR_SYSPROP_SET_EXACT, reinterpret_cast<void*>(intptr_t(complete ? 1 : 0)));
  bool found = eng_Seek(key.c_str()) != 0;
  // With exact matching, the engine's found flag decides, not the seek's return value.
  if (complete) found = eng_Found() != 0;
  // Exact matching and the table's order go back before anything else runs.
  restore.Restore();
  // -1 marks the fetched block as stale, so the next server read asks for a new block instead of
  // serving an entry of the old one.
  FFetchReadCount = -1;
  return found;
}

bool TVantorTable::Locate(std::string_view keyFields, const Variant& keyValues, vcl::TLocateOptions options) {
  if (iWA == 0) return false;
  BeforeMove();
  const std::string upperKeys = os::toUpper(keyFields);
  const std::vector<vcl::TField*> fields = GetFieldList(upperKeys);
  eng_Select(iWA);
  // The record the engine returns to when nothing is found.
  const int32_t savedRec = RecNo();
  const int16_t savedOrder = eng_IndexOrd();
  const int32_t orders = eng_SysProp(ZR_SYSPROP_ORDER_COUNT, nullptr);
  const bool caseInsensitive = options.contains(TLocateOption::loCaseInsensitive);
  // Reads an engine text through a member getter, turning a null result into an empty string.
  const auto current = [this](const char* (TVantorTable::*getter)()) {
    const char* text = (this->*getter)();
    return std::string(text != nullptr ? text : "");
  };
  // The orders tried, exact matching and the query of the search go back
  // as the search ends, also when it raises (IndexName names the order).
  AreaRestore restore(*this);
  restore.KeepOrder(savedOrder);
  bool found = false;
  // A positive FLocateIndexOrd fixes the order Locate seeks in. Otherwise Locate looks for an
  // order that fits.
  if (FLocateIndexOrd <= 0) {
    bool useIndex = true;
    if (fields.size() == 1 && orders >= 1) {
      // A case-sensitive search needs the field names exactly as passed. A case-insensitive one
      // needs the upper-cased names and an UPPER( key expression.
      const auto fits = [&] {
        const std::string keyField = current(&TVantorTable::eng_IndexKeyField);
        if (!caseInsensitive) return std::string(keyFields) == keyField;
        return upperKeys == keyField && contains(os::toUpper(current(&TVantorTable::eng_IndexKey)), "UPPER(");
      };
      // When the current order does not fit, orders 1 up to the order count are tried in turn, and
      // the engine stays on the first one that fits.
      if (upperKeys != current(&TVantorTable::eng_IndexKeyField) ||
          (caseInsensitive && !contains(os::toUpper(current(&TVantorTable::eng_IndexKey)), "UPPER("))) {
        useIndex = false;
        for (int32_t order = 1; order <= orders && !useIndex; ++order) {
          eng_SetOrder(int16_t(order));
          useIndex = fits();
        }
      }
    }
    // No order fits, so the table's own order comes back before the query runs.
    if (!useIndex) restore.Restore();
    if (upperKeys == current(&TVantorTable::eng_IndexKeyField)) {
      // Nothing to seek: the table's own order goes back all the same.
      if (keyValues.IsNull()) return false;
      found = SeekByKey(fields, keyValues, restore, options);
    }
    // A seek that found nothing falls back to the query as well, as does a search over several
    // fields.
    if (!found) {
      std::string expression;
      for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) expression += " .and. ";
        expression += locateTerm(*fields[i], elementAt(keyValues, i), caseInsensitive,
                                 options.contains(TLocateOption::loPartialKey), fields.size() == 1);
      }
      // Upper-cases the whole expression, including the literals, so they match the UPPER(field)
      // operands.
      if (caseInsensitive) expression = os::toUpper(expression);
      const std::string filter = DBFilter();
      // Joining the dataset's filter means the record found also passes that filter.
      if (!filter.empty()) expression = "(" + expression + ") .and. (" + filter + ")";
      // The engine sets the query without moving: its first record is the one found.
      restore.KeepQuery(filter);
      found = eng_Query(expression.c_str()) != 0;
      eng_GoTop();
      found = found && eng_Eof() == 0;
      // The record is read before Restore puts back the previous query and order, and is visited
      // again after that.
      const int32_t recNo = eng_RecNo();
      restore.Restore();
      if (found) eng_Go(recNo);
    }
  } else {
    eng_SetOrder(int16_t(FLocateIndexOrd));
    found = SeekByKey(fields, keyValues, restore, options);
  }
  if (found) {
    // Outside speed mode the active buffer takes the found record, and Resync centres the dataset
    // on it.
    if (!FSpeedMode) setRecordInfo(ActiveBuffer(), eng_RecNo(), vcl::TBookmarkFlag::bfCurrent);
    Resync({vcl::TResyncModeItem::rmExact, vcl::TResyncModeItem::rmCenter});
    AfterMove();
  } else {
    // When nothing is found, the engine returns to the record it stood on, and no after-scroll
    // event runs.
    eng_Go(savedRec);
  }
  return found;
}

Variant TVantorTable::Lookup(std::string_view keyFields, const Variant& keyValues, std::string_view resultFields) {
  if (keyValues.IsNull() || iWA <= 0) return {};
  // With no index order, or with more than one key value, Lookup goes through Locate and so moves
  // the dataset to the record it finds.
  if (FIndexOrd == 0 || keyValues.ArrayLength() > 1) {
    if (!Locate(keyFields, keyValues, {})) return {};
    return FieldByName(resultFields).AsVariant();
  }
  const std::string field(keyFields);
  std::string key = elementAt(keyValues, 0).AsString();
  eng_Select(iWA);
  const char* typeText = eng_FieldType(field.c_str());
  const char type = typeText != nullptr && typeText[0] != 0 ? typeText[0] : ' ';
  const size_t width = size_t(std::max<int16_t>(eng_FieldWidth(field.c_str()), 0));
  // The key is built as the order stores it. A number is padded left with spaces, so 42 in a width
  // of 5 becomes three spaces then 42. Text is padded right, a date becomes yyyymmdd, and a
  // logical of -1 becomes T.
  if (type == 'N' || type == 'F') key = padLeft(key, width, ' ');
  else if (type == 'C') key = padRight(key, width);
  else if (type == 'D') key = vcl::DateToYyyymmdd(vcl::StrToDate(key));
  else if (type == 'L') key = elementAt(keyValues, 0).AsInteger() == -1 ? "T" : "F";
  {
    AreaRestore restore(*this);
    // The dataset's order is noted, and the seek then runs in FLocateIndexOrd. The order comes
    // back before CursorPosChanged.
    if (FLocateIndexOrd > 0) {
      restore.KeepOrder(int16_t(FIndexOrd));
      eng_SetOrder(int16_t(FLocateIndexOrd));
    }
    eng_Seek(key.c_str());
    restore.Restore();
  }
  // The engine no longer stands on the dataset's record.
  CursorPosChanged();
  if (eng_Found() == 0) return {};
  const std::string result(resultFields);
  // The found record is read into the temporary buffer under the calc-fields state, so calculated
  // fields are filled without touching the active record. The state comes back even when the read
  // raises.
  const vcl::TDataSetState saved = SetTempState(vcl::TDataSetState::dsCalcFields);
  try {
    eng_GetRecord(LMXERecordBuffer.data());
    ReadEngineRecord(TempBuffer());
    GetCalcFields(TempBuffer());
  } catch (...) {
    RestoreState(saved);
    throw;
  }
  RestoreState(saved);
  const char* resultType = eng_FieldType(result.c_str());
  switch (resultType != nullptr ? resultType[0] : ' ') {
    case 'N':
    case 'F':
      // A numeric field with decimals, or wider than 4, gives a double. For example, width 4
      // without decimals gives an int, and width 10 gives a double.
      if (eng_FieldDecimals(result.c_str()) > 0 || eng_FieldWidth(result.c_str()) > 4)
        return Variant(eng_GetDouble(result.c_str()));
      return Variant(int(eng_GetInteger(result.c_str())));
    case 'I': return Variant(int(eng_GetInteger(result.c_str())));
    case 'C': {
      const char* text = eng_GetTrimString(result.c_str());
      return Variant(std::string(text != nullptr ? text : ""));
    }
    case 'D': {
      const char* text = eng_GetDateString(result.c_str());
      // A blank or missing date gives the Variant 0 rather than an empty Variant.
      if (text == nullptr || text[0] == ' ' || text[0] == 0) return Variant(0);
      return Variant::FromDateTime(vcl::StrToDate(text));
    }
    case 'L': return Variant(eng_GetLogical(result.c_str()) != 0);
    default: return {};
  }
}

// --- The master-detail link

void TVantorTable::SetMasterSource(vcl::TDataSource* value) {
  // Refuses a source that would link this table back to itself through its masters.
  if (value != nullptr && IsLinkedTo(value)) RaiseTableError("Circular Datasource reference not allowed");
  FMasterLink.SetDataSource(value);
  if (!FMasterLink.FieldNames().empty() && FMasterLink.DataSet() != nullptr) {
    // Clearing the last key makes MasterChanged set the scope again even when the key is
    // unchanged.
    FLastScopeVar.clear();
    MasterChanged();
  }
}

void TVantorTable::SetMasterFields(const std::string& value) {
  FMasterLink.SetFieldNames(value);
  if (!FMasterLink.FieldNames().empty() && FMasterLink.DataSet() != nullptr) {
    FLastScopeVar.clear();
    MasterChanged();
  }
}

// Concatenates the master fields' values, in link order, into the text the detail order stores.
// Strings are padded to their size, logicals become T or F, and null dates become 8 spaces.
std::string TVantorTable::MasterKeyText() {
  std::string key;
  const std::string detailKey = os::toUpper(IndexKey());
  auto* masterTable = dynamic_cast<TVantorTable*>(FMasterLink.DataSet());
  const std::vector<vcl::TField*>& fields = FMasterLink.Fields();
  for (size_t n = 0; n < fields.size(); ++n) {
    vcl::TField& field = *fields[n];
    const TFieldType type = field.DataType();
    if (type == TFieldType::ftString) {
      key += padRight(field.AsString(), size_t(field.Size()));
    } else if (isIntegerType(type) || isFloatType(type)) {
      std::string text = field.IsNull() ? std::string()
                         : isIntegerType(type) ? std::to_string(field.AsInteger())
                                               : xbase_text::number(field.AsFloat());
      // Numbers are padded to the master's field width; without a master table, the text keeps its
      // own length.
      const size_t width = masterTable != nullptr ? size_t(std::max<int16_t>(masterTable->FieldWidth(field.FieldName()), 0))
                                                  : text.size();
      // The fill is blanks when the detail key wraps this field in STR(, and zeros otherwise: 42
      // in width 5 becomes three spaces then 42, or 00042.
      const bool blanks = contains(detailKey, "STR(" + KeyFieldByIndex(int(n)));
      key += padLeft(text, width, blanks ? ' ' : '0');
    } else if (type == TFieldType::ftBoolean) {
      key += field.AsBoolean() ? "T" : "F";
    } else if (isDateType(type)) {
      key += field.IsNull() ? std::string(8, ' ') : vcl::DateToYyyymmdd(field.AsDateTime());
    } else {
      key += field.AsString();
    }
  }
  return key;
}

void TVantorTable::MasterChanged() {
  // Any pending edit is ended before the scope changes under it.
  if (Active()) CheckBrowseMode();
  const std::string key = FMasterLink.Fields().empty() ? std::string() : MasterKeyText();
  if (iWA <= 0) return;
  eng_Select(iWA);
  // When neither the key nor the index name has changed since the last scope, nothing is set
  // again.
  if (key == FLastScopeVar && FIndexName == FLastIndexNameVar) return;
  FLastScopeVar = key;
  FLastIndexNameVar = FIndexName;
  if (FIndexName.empty()) RaiseTableError("This operation requires an active index order");
  // Top and bottom of the scope are the same key, so the order shows only records whose key
  // matches the master's.
  if (eng_SetScope(key.c_str(), key.c_str()) == 0) RaiseTableError("Scope Set failed");
  if (Active()) First();
}

void TVantorTable::MasterDisabled() {
  if (iWA <= 0) return;
  eng_Select(iWA);
  eng_SetScope("", "");
  // The scope is gone: the master's next key must set it again, even the same key.
  FLastScopeVar.clear();
  Resync({});
}

void TVantorTable::RefreshMasterLink() {
  // Sets the scope only while the link is active and has fields.
  if (FMasterLink.Active() && !FMasterLink.Fields().empty()) MasterChanged();
}

void TVantorTable::DoOnNewRecord() {
  if (FMasterLink.Active() && !FMasterLink.Fields().empty()) {
    const std::string list = IndexKeyFieldList(IndexKey());
    const std::vector<vcl::TField*>& masters = FMasterLink.Fields();
    size_t start = 0;
    // Each master value goes into the detail field at the same position of the current key list.
    // The loop stops when the list runs out, and names with no field are skipped.
    for (size_t n = 0; n < masters.size() && start <= list.size(); ++n) {
      size_t end = list.find(';', start);
      if (end == std::string::npos) end = list.size();
      if (vcl::TField* detail = FindField(list.substr(start, end - start))) detail->SetAsVariant(masters[n]->AsVariant());
      start = end + 1;
    }
  }
  // The inherited handler runs last, so the dataset's own new-record event already sees the
  // master's values.
  vcl::TDataSet::DoOnNewRecord();
}

}  // namespace vantor
