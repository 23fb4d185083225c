// The table's orders: IndexName chooses the controlling order (a tag, or
// an index file of its own), IndexDefs mirror the orders the engine has
// open, ExtraIndexes lists index files opened with the table, and the
// scope properties keep a key range in force.
#include <filesystem>
#include <optional>
#include <vector>

#include "os/code_page.h"
#include "os/expression_case.h"
#include "table/area_restore.h"
#include "table/vantor_table.h"

namespace vantor {

using vcl::TIndexOption;

namespace {

bool endsWithIgnoringCase(const std::string& text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         os::equalsIgnoringCase(std::string_view(text).substr(text.size() - suffix.size()), suffix);
}

// The file part of an index name, cut before its first '.', upper-cased:
// orders.ntx and /data/ORDERS name the same index.
std::string BaseNameUpper(const std::string& name) {
  const std::string file = std::filesystem::path(name).filename().string();
  return os::toUpper(file.substr(0, file.find('.')));
}

std::string text(const char* value) { return value != nullptr ? value : ""; }

// The default extension of an extra index file of a table type.
std::string extraIndexExtension(TVantorTableType type) {
  switch (type) {
    case TVantorTableType::ttZRNTX: return ".NTX";
    case TVantorTableType::ttZRFOX: return ".IDX";
    case TVantorTableType::ttZRNZR:
    case TVantorTableType::ttZRNZR_DBT: return ".NZR";
    default: return "";
  }
}

std::string structuralIndexExtension(TVantorTableType type) {
  return type == TVantorTableType::ttZRNTX ? ".NTX"
         : type == TVantorTableType::ttZRNZR || type == TVantorTableType::ttZRNZR_DBT ? ".NZR"
                                                                                     : ".CDX";
}

}  // namespace

void TVantorTable::SetIndexName(const std::string& value) {
  const bool ntx = FTableType == TVantorTableType::ttZRNTX;
  if (value == FIndexName || (ntx && BaseNameUpper(value) == BaseNameUpper(FIndexName))) return;
  if (iWA <= 0) {
    // The order is chosen at the next open.
    FIndexName = value;
    return;
  }
  eng_Select(iWA);
  if (Active()) CheckBrowseMode();
  const int16_t order = value.empty() ? int16_t(0) : OrderOfIndexName(value);
  if (!value.empty() && Active() && order == 0 && (FErrorFunc == -1 || server()))
    RaiseTableError("Invalid IndexName value : " + value);
  // The name is the table's once the engine walks its order: a step that
  // raises on the way puts the order and the name back.
  AreaRestore restore(*this);
  restore.KeepOrder(eng_IndexOrd());
  FIndexName = value;
  SelectOrder(order);
  FCountNeedsRefresh = true;
  UpdateCursorPos();
  if (Active()) {
    if (!server()) RefreshMasterLink();
    Resync({});
  }
  restore.Forget();
}

int16_t TVantorTable::OrderOfIndexName(const std::string& value) {
  const bool ntx = FTableType == TVantorTableType::ttZRNTX;
  if (!ntx && (server() || !endsWithIgnoringCase(value, ".IDX"))) return eng_TagArea(value.c_str());
  int16_t order = int16_t(FExtraIndexes.IndexOf(value) + 1);
  if (order != 0) return order;
  std::filesystem::path file(value);
  if (!file.has_parent_path()) file = FDataPath + value;
  if (!file.has_extension()) file += ntx ? ".NTX" : ".IDX";
  if (eng_FileExists(file.c_str()) != 0) {
    order = eng_IndexOpen(file.c_str());
    FIndexDefs.Updated = false;
    UpdateIndexDefs();
  }
  return order;
}

void TVantorTable::SelectOrder(int16_t order) {
  // The engine answers with the order it then walks: another one (none
  // where it refused) is no order the table may name.
  const int16_t walked = eng_SetOrder(order);
  if (order > 0 && walked != order) RaiseTableError("Unable to select index order " + std::to_string(order));
}

void TVantorTable::UpdateIndexDefs() {
  if (iWA <= 0 || FIndexDefs.Updated) return;
  eng_Select(iWA);
  eng_SetStringType(1);
  const int32_t count = eng_SysProp(ZR_SYSPROP_ORDER_COUNT, nullptr);
  FIndexDefs.Clear();
  // Marked current also when the engine fails half-way: the next call
  // reports the failure again instead of running the steps once more.
  FIndexDefs.Updated = true;
  if (count != 0) {
    AreaRestore restore(*this);
    restore.KeepOrder(eng_IndexOrd());
    const bool ntx = FTableType == TVantorTableType::ttZRNTX;
    for (int16_t d = 1; d <= count; ++d) {
      const std::string file = ntx ? text(eng_IndexName(d)) : std::string();
      if (ntx && file.empty()) continue;
      eng_SetOrder(d);
      // Capitals outside its quoted texts, as the engine keeps a key: a
      // literal in capitals would pick other records than the tag does.
      const std::string key = os::upperOutsideQuotes(text(eng_IndexKey()));
      std::string name = ntx ? file : text(eng_TagName(d));
      // A single-order file (.idx) has no tag name: its order goes by the file's name.
      if (name.empty()) name = std::filesystem::path(text(eng_IndexName(d))).stem().string();
      vcl::TIndexOptions options;
      if (ntx) options.insert(TIndexOption::ixNonMaintained);
      const int16_t indexType = eng_IndexType();
      if (indexType == 2 || indexType == 4) options.insert(TIndexOption::ixUnique);
      if (key.find("UPPER(") != std::string::npos) options.insert(TIndexOption::ixCaseInsensitive);
      if (eng_SysProp(ZR_SYSPROP_DESCENDING, nullptr) != 0) options.insert(TIndexOption::ixDescending);
      const bool expression = key.find_first_of("+(-") != std::string::npos;
      if (expression) options.insert(TIndexOption::ixExpression);
      const std::string fields = expression ? std::string() : text(eng_IndexKeyField());
      if (name.empty() || key.empty()) RaiseTableError("Invalid Index File or Tag");
      vcl::TIndexDef& def = FIndexDefs.Add(name, fields, options);
      if (expression) def.Expression = key;
      if (ntx) def.Source = file;
      else if (!options.contains(TIndexOption::ixNonMaintained))
        def.Source = std::filesystem::path(text(eng_IndexName(d))).filename().string();
    }
    restore.Restore();
  }
}

void TVantorTable::GetIndexNames(vcl::TStringList& list) {
  FIndexDefs.Updated = false;
  UpdateIndexDefs();
  list.BeginUpdate();
  list.Clear();
  for (int i = 0; i < FIndexDefs.Count(); ++i) {
    if (!FIndexDefs[i].Name.empty()) list.Add(FIndexDefs[i].Name);
  }
  list.EndUpdate();
}

std::string TVantorTable::IndexKey() {
  if (iWA <= 0) return {};
  eng_Select(iWA);
  return text(eng_IndexKey());
}

int32_t TVantorTable::IndexOrd() {
  if (iWA <= 0) RaiseTableError("Cannot perform this operation on a closed table");
  eng_Select(iWA);
  return eng_IndexOrd();
}

void TVantorTable::OpenExtraIndexes() {
  if (FExtraIndexes.Count() == 0) return;
  int16_t saved = 0;
  const bool open = iWA > 0;
  if (open) {
    eng_Select(iWA);
    saved = eng_IndexOrd();
    // Every file is looked for before the area lets its index files go: a
    // look-up that raises leaves them open, and the table's own index is
    // opened again whenever it is there.
    std::optional<std::filesystem::path> structural;
    if (FTableType != TVantorTableType::ttZRNTX) {
      structural = FDataPath + std::filesystem::path(FTableName).filename().string();
      structural->replace_extension(structuralIndexExtension(FTableType));
      if (eng_FileExists(structural->c_str()) == 0) structural.reset();
    }
    std::vector<std::filesystem::path> extras;
    for (const std::string& line : FExtraIndexes.Items()) {
      if (line.find_first_not_of(' ') == std::string::npos) continue;
      std::filesystem::path file(line);
      if (!file.has_parent_path()) file = FDataPath + line;
      if (!file.has_extension()) file += extraIndexExtension(FTableType);
      if (eng_FileExists(file.c_str()) == 0 && FErrorFunc == -1) RaiseTableError("Invalid IndexName value : " + line);
      extras.push_back(file);
    }
    eng_CloseIndexes();
    if (structural) eng_IndexOpen(structural->c_str());
    eng_SetOrder(0);
    for (const std::filesystem::path& file : extras) {
      const int16_t order = eng_IndexOpen(file.c_str());
      if (saved == 0) {
        saved = order;
        FIndexName = file.string();
      }
    }
    eng_SetOrder(saved);
  }
  FIndexDefs.Updated = false;
  UpdateIndexDefs();
  FCountNeedsRefresh = true;
  if (FCursorOpen) Resync({});
  else UpdateCursorPos();
}

bool TVantorTable::SetScope(const std::string& lowBound, const std::string& highBound) {
  // Copies: the bounds may be this table's own scope texts, which the engine call replaces.
  const std::string low = lowBound, high = highBound;
  if (iWA <= 0) RaiseTableError("Cannot perform this operation on a closed table");
  if (Active()) CheckBrowseMode();
  eng_Select(iWA);
  const int32_t recNo = RecNo();
  // A scope set by a call that then raises does not stay in force, and the
  // scope properties stay as they were.
  AreaRestore restore(*this);
  restore.KeepScope(text(eng_GetScope(0)), text(eng_GetScope(1)));
  const bool result = eng_SetScope(low.c_str(), high.c_str()) != 0;
  if (eng_Eof() == 0) {
    eng_Go(recNo);
    eng_Skip(1);
    if (eng_Eof() != 0) eng_GoBottom();
    else eng_Skip(-1);
  }
  if (!FSpeedMode)
    setRecordInfo(ActiveBuffer(), eng_RecNo(),
                  eng_Eof() != 0 ? vcl::TBookmarkFlag::bfEOF : vcl::TBookmarkFlag::bfCurrent);
  FCountNeedsRefresh = true;
  Resync({});
  // A scope with an upper bound alone is in force as well.
  FScoped = !text(eng_GetScope(0)).empty() || !text(eng_GetScope(1)).empty();
  restore.Forget();
  return result;
}

// A bound changed while the scope is on is stored once the engine took it.
void TVantorTable::SetScopeBegin(const std::string& value) {
  if (FScoped) SetScope(value, FScopeEnd);
  else FScopeBegin = value;
}

void TVantorTable::SetScopeEnd(const std::string& value) {
  if (FScoped) SetScope(FScopeBegin, value);
  else FScopeEnd = value;
}

// Scoped follows what SetScope finds in force afterwards: a scope the
// engine did not take, or one with no bounds, leaves it off.
void TVantorTable::SetScoped(bool value) {
  if (value == FScoped) {
    // On and on again: the scope the properties name is the one in force.
    if (value && SelectIfOpen() && (text(eng_GetScope(0)) != FScopeBegin || text(eng_GetScope(1)) != FScopeEnd))
      SetScope(FScopeBegin, FScopeEnd);
    return;
  }
  if (value) {
    SetScope(FScopeBegin, FScopeEnd);
    return;
  }
  // Lifting the scope keeps the bounds the properties name, so that turning
  // it on again brings that scope back.
  const std::string begin = FScopeBegin, end = FScopeEnd;
  SetScope("", "");
  FScopeBegin = begin;
  FScopeEnd = end;
}

}  // namespace vantor
