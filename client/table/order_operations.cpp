// The table's orders at engine level: index files and tags are built,
// opened, closed and deleted; the current order is chosen and described;
// keys are added and dropped by hand; and the dataset's index definitions
// and index name follow every change. AddIndex and CreateTable build tags
// from field lists the way other table components of the platform do.
#include <algorithm>
#include <filesystem>
#include <optional>

#include "engine/mxe_engine.h"
#include "os/code_page.h"
#include "os/file.h"
#include "table/area_restore.h"
#include "table/vantor_table.h"
#include "vcl/numbers.h"

namespace vantor {

using vcl::TFieldType;
using vcl::TIndexOption;

namespace {

std::string text(const char* value) { return value != nullptr ? value : ""; }

// Empty text, or the one-character text #0 that older callers pass for "none".
bool isNone(const std::string& value) { return value.empty() || (value.size() == 1 && value[0] == '\0'); }

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

struct EngineField {
  const char* type;
  int16_t length;
  int16_t decimals;
};

// The engine field that holds a dataset field type; none for a type a DBF table cannot hold.
std::optional<EngineField> engineFieldOf(TFieldType type, int size) {
  switch (type) {
    case TFieldType::ftString: return EngineField{"C", int16_t(size), 0};
    case TFieldType::ftSmallint: return EngineField{"N", 6, 0};
    case TFieldType::ftInteger: return EngineField{"N", 11, 0};
    case TFieldType::ftBoolean: return EngineField{"L", 1, 0};
    case TFieldType::ftFloat: return EngineField{"N", 20, 4};
    case TFieldType::ftCurrency: return EngineField{"N", 20, 2};
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime: return EngineField{"D", 8, 0};
    case TFieldType::ftBlob:
    case TFieldType::ftMemo: return EngineField{"M", 10, 0};
    default: return std::nullopt;
  }
}

}  // namespace

void TVantorTable::ForgetIndexName() {
  if (FIndexName.empty()) return;
  FIndexName.clear();
  FIndexOrd = 0;
  FCountNeedsRefresh = true;
  RefreshOrders();
}

void TVantorTable::RefreshOrders() {
  FIndexDefs.Updated = false;
  UpdateIndexDefs();
}

std::string TVantorTable::IndexExt() const {
  switch (FTableType) {
    case TVantorTableType::ttZRNTX: return ".NTX";
    case TVantorTableType::ttZRNZR:
    case TVantorTableType::ttZRNZR_DBT: return ".NZR";
    default: return ".CDX";
  }
}

// --- Creating and opening orders

int16_t TVantorTable::Index(const std::string& fileName, const std::string& expression, int16_t options,
                            bool descending, const std::string& forClause) {
  CheckOpen();
  // The engine acts on whichever area was selected last, and another table may have changed that.
  // Selecting iWA first ties the engine calls that follow to this table, and most methods below
  // open with the same pair of calls.
  eng_Select(iWA);
  if (isNone(fileName)) RaiseTableError("Missing Parameter to Index Method: Index File Name");
  if (isNone(expression)) RaiseTableError("Missing Parameter to Index or IndexTag Method: Index Expression");
  // A key expression the engine cannot evaluate is refused before anything is built, and the error
  // message names the expression.
  if (eng_EvalTest(expression.c_str()) == 0) RaiseTableError("Invalid index expression [" + expression + "]");
  // A null condition asks eng_Index for an order without a FOR clause. Both empty text and "\0"
  // count as no clause.
  const char* condition = isNone(forClause) ? nullptr : forClause.c_str();
  const int16_t result = eng_Index(fileName.c_str(), expression.c_str(), options, descending, condition);
  // CreateTable sets FAddingIndex while it builds the orders of a table it closes again right
  // after. In that case the index name, the definitions and the cursor are left untouched here.
  if (!FAddingIndex) {
    // The name follows an order that exists: naming one the engine did not
    // make would have a later SetIndexName of it do nothing.
    if (result > 0) FIndexName = fileName;
    RefreshOrders();
    FCountNeedsRefresh = true;
    // A FOR clause can leave the current record outside the new order, so the cursor goes to the
    // top. Without a clause, the dataset resyncs around the record it already shows.
    if (!isNone(forClause)) GoTop();
    else Resync({});
  }
  return result;
}

int16_t TVantorTable::IndexTag(const std::string& fileName, const std::string& tagName, const std::string& expression,
                               int16_t options, bool descending, const std::string& forClause) {
  CheckOpen();
  eng_Select(iWA);
  // A null file lets the engine pick the file that holds the tag. The engine gets the tag name
  // with its blanks trimmed, while FIndexName keeps the name as passed.
  const char* file = isNone(fileName) ? nullptr : fileName.c_str();
  // The two missing-parameter checks raise only while FErrorFunc is -1. With any other value, an
  // empty name or expression goes on to the engine.
  if (isNone(tagName) && FErrorFunc == -1) RaiseTableError("Missing Parameter to IndexTag Method: Index Tag Name");
  if (isNone(expression) && FErrorFunc == -1)
    RaiseTableError("Missing Parameter to Index or IndexTag Method: Index Expression");
  if (eng_EvalTest(expression.c_str()) == 0) RaiseTableError("Invalid index expression [" + expression + "]");
  const char* condition = isNone(forClause) ? nullptr : forClause.c_str();
  const std::string trimmed(vcl::TrimBlanks(tagName));
  const int16_t result = eng_IndexTag(file, trimmed.c_str(), expression.c_str(), options, descending, condition);
  if (!FAddingIndex) {
    if (result > 0) FIndexName = tagName;
    RefreshOrders();
    FCountNeedsRefresh = true;
    if (!isNone(forClause)) GoTop();
    else Resync({});
  }
  return result;
}

int16_t TVantorTable::IndexOpen(const std::string& fileName) {
  // For a server table the name goes to the engine as given. There is no existence check, no name
  // resolution and no change of the current order.
  if (server()) {
    CheckOpen();
    eng_Select(iWA);
    const int16_t result = eng_IndexOpen(fileName.c_str());
    FCountNeedsRefresh = true;
    RefreshOrders();
    return result;
  }
  // The local path checks that the file exists before it checks that the table is open, so a
  // missing file is the first error reported.
  if (eng_FileExists(fileName.c_str()) == 0 && FErrorFunc == -1)
    RaiseTableError("Index file does not exist.\rFile: " + fileName);
  CheckOpen();
  eng_Select(iWA);
  const std::string existing = ExistingFileName(fileName);
  // The engine is given the name that ExistingFileName returns for the name passed in, not the
  // name itself.
  const int16_t result = eng_IndexOpen(existing.c_str());
  RefreshOrders();
  // The area is selected again after the definitions refresh, so that eng_SetOrder below acts on
  // this table.
  eng_Select(iWA);
  // Only NTX tables, or files whose upper-cased name contains ".IDX" anywhere, make the opened
  // order current. For example, "cust.idx" becomes the order, while "CUST.CDX" on a CDX table only
  // adds its tags to the open orders.
  if (FTableType == TVantorTableType::ttZRNTX || os::toUpper(fileName).find(".IDX") != std::string::npos) {
    eng_SetOrder(result);
    FCountNeedsRefresh = true;
    FIndexName = fileName;
    // The master link is refreshed for the new order before the cursor resyncs.
    RefreshMasterLink();
    Resync({});
  }
  return result;
}

void TVantorTable::AddIndex(const std::string& name, const std::string& fields, vcl::TIndexOptions options) {
  CheckOpen();
  std::string expression = fields;
  // A fields list without ';' is used as the key expression exactly as written. With ';', each
  // field name becomes a text piece and the pieces are joined with '+'.
  if (fields.find(';') != std::string::npos) {
    eng_Select(iWA);
    expression.clear();
    size_t start = 0;
    // Using "<=" reads the piece after the last ';'. For "A;B": the first pass reads "A" and start
    // becomes 2; the second reads "B" and start becomes 4, which ends the loop. For "A;", the
    // empty trailing piece is skipped.
    while (start <= fields.size()) {
      size_t end = fields.find(';', start);
      if (end == std::string::npos) end = fields.size();
      const std::string field(vcl::TrimBlanks(std::string_view(fields).substr(start, end - start)));
      start = end + 1;
      if (field.empty()) continue;
      // The type comes from the open field, or else from its definition. A name found in neither
      // keeps ftUnknown, and the name goes into the key unchanged.
      TFieldType type = TFieldType::ftUnknown;
      if (vcl::TField* f = FindField(field)) type = f->DataType();
      else if (vcl::TFieldDef* def = FieldDefs().Find(field)) type = def->DataType;
      // The width comes from the engine, so numbers become fixed-width text. For example, an
      // ftInteger field QTY of width 11 becomes STR(QTY,11,0).
      const std::string width = std::to_string(eng_FieldWidth(field.c_str()));
      std::string part;
      switch (type) {
        case TFieldType::ftSmallint:
        case TFieldType::ftInteger:
        case TFieldType::ftFloat: part = "STR(" + field + "," + width + ",0)"; break;
        case TFieldType::ftCurrency: part = "STR(" + field + "," + width + ",2)"; break;
        case TFieldType::ftBoolean: part = "IIF(" + field + ",\"1\",\"0\")"; break;
        case TFieldType::ftDate: part = "DTOS(" + field + ")"; break;
        default: part = field; break;
      }
      // For "NAME;QTY;PAID", where QTY is ftInteger of width 11 and PAID is ftBoolean, the result
      // is NAME+STR(QTY,11,0)+IIF(PAID,"1","0").
      expression += (expression.empty() ? "" : "+") + part;
    }
  }
  // The Upper() call wraps the whole joined expression, not each field separately.
  if (options.contains(TIndexOption::ixCaseInsensitive)) expression = "Upper(" + expression + ")";
  const int16_t unique = options.contains(TIndexOption::ixUnique) ? 1 : 0;
  const bool descending = options.contains(TIndexOption::ixDescending);
  // With ixNonMaintained, the name becomes the file name of a separate index file. Otherwise it
  // names a tag, and the engine chooses which file holds it.
  const int16_t made = options.contains(TIndexOption::ixNonMaintained)
                         ? Index(name, expression, unique, descending, "")
                         : IndexTag("", name, expression, unique, descending, "");
  // A result of 0 or less raises here, even during CreateTable, where Index and IndexTag skip
  // their own follow-up work.
  if (made <= 0) RaiseEngineFailure("Unable to create index " + name);
}

void TVantorTable::CreateTable() {
  // An open table is closed first, because iWA is replaced by the new area below.
  if (Active()) Close();
  std::string folder;
  if (!server()) {
    // Local tables are created in FDataPath. For a server table the folder stays empty and only
    // the file name is sent.
    UpdateDataPath();
    folder = FDataPath;
  }
  // Only the file-name part of FTableName is used, and ".DBF" is added when it has no extension.
  // For example, "data/Cust" gives "Cust.DBF", while "orders.dat" is kept as it is.
  std::string file = std::filesystem::path(FTableName).filename().string();
  if (!std::filesystem::path(file).has_extension()) file += ".DBF";
  struct Definition {
    std::string name;
    TFieldType type;
    int size;
  };
  std::vector<Definition> definitions;
  // When the dataset has open fields, they are used instead of FieldDefs. Calculated fields are
  // left out, while every field definition is taken.
  if (FieldCount() > 0) {
    for (int i = 0; i < FieldCount(); ++i)
      if (!Fields(i)->Calculated()) definitions.push_back({Fields(i)->FieldName(), Fields(i)->DataType(), Fields(i)->Size()});
  } else {
    for (int i = 0; i < FieldDefs().Count(); ++i)
      definitions.push_back({FieldDefs()[i].Name, FieldDefs()[i].DataType, FieldDefs()[i].Size});
  }
  if (definitions.empty()) RaiseTableError("Missing required field definitions");
  const std::string fullName = folder + file;
  // The field count announced here equals the size of definitions. The loop below sends one
  // eng_CreateField for each definition, unless it raises first.
  const int16_t area = eng_CreateNew(fullName.c_str(), MakeAlias(file).c_str(), DriverTypeOf(),
                                     int16_t(definitions.size()));
  // No area at all is as much a failure as a refused one: without it the
  // field definitions below would go to whatever area is current.
  if (area <= 0) RaiseTableError("Unable to create table.\rFile: " + fullName);
  // From here on, CloseAtEnd's destructor closes the new area on every way out, whether normal or
  // raised. It also resets iWA, FCursorOpen and FAddingIndex, so CreateTable always leaves the
  // table closed.
  iWA = area;
  struct CloseAtEnd {
    TVantorTable& table;
    ~CloseAtEnd() {
      // An exception escaping a destructor during unwinding would terminate the program, so close
      // errors are swallowed here.
      try {
        table.eng_Select(table.iWA);
        table.eng_Close();
      } catch (...) {
        // Nothing more to give back.
      }
      table.iWA = 0;
      table.FCursorOpen = false;
      table.FAddingIndex = false;
    }
  } closeAtEnd{*this};
  for (const Definition& definition : definitions) {
    // Names are checked one by one while fields are being sent. A bad name in the third definition
    // therefore raises after two fields have already gone to the engine; the area is then closed
    // by CloseAtEnd.
    if (definition.name.empty() || !isAsciiLetter(definition.name[0]))
      RaiseTableError("Invalid field name. Field names must begin with a letter");
    const std::optional<EngineField> field = engineFieldOf(definition.type, definition.size);
    if (!field) RaiseTableError("Invalid field type [" + std::to_string(int(definition.type)) + "]");
    eng_CreateField(definition.name.c_str(), field->type, field->length, field->decimals);
  }
  if (eng_CreateExec() == 0) RaiseTableError("Unable to create table.\rFile: " + fullName);
  if (FIndexDefs.Count() > 0) {
    // The new area is marked as having an open cursor for the AddIndex calls. FAddingIndex keeps
    // Index and IndexTag away from the dataset state of a table that is not open as a dataset.
    FCursorOpen = true;
    FAddingIndex = true;
    for (int i = 0; i < FIndexDefs.Count(); ++i) {
      const vcl::TIndexDef& def = FIndexDefs[i];
      // An index definition's Fields list takes priority. An empty one falls back to its
      // Expression, which then passes through the same splitting, with no change when it holds no
      // ';'.
      AddIndex(def.Name, def.Fields.empty() ? def.Expression : def.Fields, def.Options);
    }
  }
}

void TVantorTable::Reindex() {
  CheckOpen();
  eng_Select(iWA);
  // A table without orders has nothing to rebuild, and the engine says 0
  // for that too; one that had an order named, or orders open, and has
  // none afterwards (tags that could not be read, an index file a pack
  // could not move in) was not rebuilt, whatever the engine answered.
  const bool hadOrders = !FIndexName.empty() || eng_TagCount() > 0;
  const bool done = eng_Reindex() != 0;
  // The engine's word that the index file's tags could not be read.
  const bool unreadable = server() ? connection().LastRefusalCode() == kIndexDamaged : !IndexDamageReported().empty();
  // An engine success counts only if tags remain, or if there were none before. An engine 0 counts
  // as success only for a table that had no orders and raised no damage report. For example, a
  // table with one tag whose reindex returns 0 fails.
  const bool rebuilt = done ? eng_TagCount() > 0 || !hadOrders : !hadOrders && !unreadable;
  // When no tags remain, the name is dropped, so that IndexName does not name an order that no
  // longer exists.
  if (eng_TagCount() == 0) ForgetIndexName();
  Resync({});
  // The check comes after the resync, so the dataset already shows the table's current state when
  // the step raises.
  CheckEngineStep(rebuilt, "Unable to rebuild the indexes");
}

// --- Closing and deleting

void TVantorTable::IndexClose() {
  // A closed table makes this method do nothing. The index name is cleared directly, not through
  // SetIndexName.
  if (!SelectIfOpen()) return;
  eng_IndexClose();
  FIndexName.clear();
  RefreshOrders();
  FCountNeedsRefresh = true;
  Resync({});
}

void TVantorTable::CloseIndexes() {
  if (!SelectIfOpen()) return;
  eng_CloseIndexes();
  // Unlike IndexClose, this method clears the name through SetIndexName("").
  SetIndexName("");
  RefreshOrders();
  FCountNeedsRefresh = true;
  Resync({});
}

void TVantorTable::CloseIndexFile(const std::string& indexFile) {
  CheckOpen();
  RemoveIndexFile(indexFile, false);
}

void TVantorTable::DeleteIndex(const std::string& indexFile) {
  CheckOpen();
  CheckExclusive();
  // Deleting a file needs exclusive use, while CloseIndexFile does not. Both go through
  // RemoveIndexFile.
  RemoveIndexFile(indexFile, true);
}

void TVantorTable::RemoveIndexFile(const std::string& indexFile, bool deleteFile) {
  // A file that does not exist causes no change and no error, even when a delete was asked for.
  if (eng_FileExists(indexFile.c_str()) == 0) return;
  int16_t reselect = 0;
  eng_Select(iWA);
  const std::filesystem::path file(indexFile);
  // The order is looked up by the file's name with its extension. For example, "x/CUST.NTX" looks
  // up "CUST.NTX", and then "CUST".
  int16_t order = eng_TagArea(file.filename().string().c_str());
  // The order of a single-order file may go by the file's name without its extension.
  if (order <= 0) order = eng_TagArea(file.stem().string().c_str());
  if (order > 0) {
    // When the file's order is the current one, only the name is cleared. Otherwise eng_SetOrder
    // moves to the file's order before it is closed, and its result decides the ending below.
    if (order == FIndexOrd) FIndexName.clear();
    else reselect = eng_SetOrder(order);
    eng_IndexClose();
  }
  if (deleteFile) eng_DeleteFile(indexFile.c_str());
  // A file that is listed in FExtraIndexes is removed from that list, so that OpenExtraIndexes no
  // longer opens it.
  if (const int line = FExtraIndexes.IndexOf(indexFile); line >= 0) FExtraIndexes.Delete(line);
  RefreshOrders();
  eng_Select(iWA);
  if (reselect > 0) {
    eng_SetOrder(order);
  } else {
    FCountNeedsRefresh = true;
    Resync({});
  }
}

// --- Choosing and reading the order

int16_t TVantorTable::SetOrder(int16_t order) {
  CheckOpen();
  // A pending edit or insert is settled before the order changes.
  if (Active()) CheckBrowseMode();
  eng_Select(iWA);
  // Order numbers run from 0 to the engine's order count. RyoFilterDestroy passes 0 on purpose.
  if (order < 0 || order > eng_SysProp(ZR_SYSPROP_ORDER_COUNT, nullptr))
    RaiseTableError("Invalid index order : " + std::to_string(order));
  // The order and the name it gives IndexName go back together when a step raises.
  AreaRestore restore(*this);
  restore.KeepOrder(eng_IndexOrd());
  SelectOrder(order);
  // NTX tables take the index file's name, and other table types take the tag's name. For example,
  // SetOrder(2) on a CDX table names its second tag.
  FIndexName = text(FTableType == TVantorTableType::ttZRNTX ? eng_IndexName(order) : eng_TagName(order));
  FCountNeedsRefresh = true;
  // Going to the same record number again positions the dataset on that record under the new
  // order.
  if (Active()) Go(RecNo());
  // Forget comes after the last step that can raise, so the new order stays in force.
  restore.Forget();
  return order;
}

int16_t TVantorTable::TagArea(const std::string& tagName) {
  return SelectIfOpen() ? eng_TagArea(tagName.c_str()) : int16_t(0);
}

std::string TVantorTable::TagName(int16_t tagArea) {
  return SelectIfOpen() ? text(eng_TagName(tagArea)) : std::string();
}

std::string TVantorTable::IndexFileName(int16_t order) {
  CheckOpen();
  eng_Select(iWA);
  return text(eng_IndexName(order));
}

std::string TVantorTable::IndexKeyField() {
  CheckOpen();
  CheckActiveOrder();
  eng_Select(iWA);
  return text(eng_IndexKeyField());
}

std::string TVantorTable::IndexCondition() {
  CheckOpen();
  CheckActiveOrder();
  eng_Select(iWA);
  return text(eng_IndexCondition());
}

int16_t TVantorTable::IndexType() {
  CheckOpen();
  CheckActiveOrder();
  eng_Select(iWA);
  return eng_IndexType();
}

int16_t TVantorTable::IndexFlip() {
  CheckOpen();
  CheckActiveOrder();
  eng_Select(iWA);
  const int16_t result = eng_IndexFlip();
  Resync({});
  return result;
}

int TVantorTable::IndexFieldCount() {
  if (FIndexName.empty()) return 0;
  // The result is the count of ';' characters in the list that IndexKeyFieldList builds from
  // IndexKey. It is 0 while no order is named.
  const std::string list = IndexKeyFieldList(IndexKey());
  return int(std::count(list.begin(), list.end(), ';'));
}

int TVantorTable::TagCount() {
  // Select first: the engine's current area may be another table's.
  if (!SelectIfOpen()) return 0;
  return eng_TagCount();
}

const TTagStructure* TVantorTable::TagInfo() {
  const int count = TagCount();
  // TagCount gives 0 for a closed table, and then there is no area to describe.
  if (iWA <= 0) return nullptr;
  m_TagInfo._TagCount = count;
  m_TagInfo.entries.assign(size_t(count), {});
  if (!server()) {
    // At least one cell is allocated, so the pointer handed over is never null. zr_TagInfo is not
    // called at all when there are no tags.
    std::vector<ZR_TAGINFO> cells(size_t(std::max(count, 1)));
    ZR_TAGSINFO info{count, cells.data()};
    eng_Select(iWA);
    // When the engine reports failure, the method returns null and m_TagInfo keeps its default
    // entries.
    if (count > 0 && zr::zr_TagInfo(&info) == 0) return nullptr;
    for (int i = 0; i < count; ++i) {
      const ZR_TAGINFO& cell = cells[size_t(i)];
      // Strings are copied out of the cells, so the returned structure outlives them. It stays
      // valid until the next TagInfo call fills it again.
      m_TagInfo.entries[size_t(i)] = {cell.active != 0, cell.order, cell.hasParentIndex != 0, cell.unique != 0,
                                      cell.descending != 0, cell.ryo != 0, text(cell.name),
                                      text(cell.keyExpression), text(cell.condition)};
    }
    return &m_TagInfo;
  }
  // A server has no such request: ask each order in turn.
  eng_Select(iWA);
  const int16_t saved = eng_IndexOrd();
  AreaRestore restore(*this);
  restore.KeepOrder(saved);
  // Each order is made current in turn so it can be read. AreaRestore brings back the saved order,
  // also when a call raises.
  for (int16_t order = 1; order <= count; ++order) {
    eng_SetOrder(order);
    RTagInfo& entry = m_TagInfo.entries[size_t(order - 1)];
    entry.bActive = order == saved;
    entry.iIndexOrder = order;
    // This flag is not read from the engine: it is true for every table type except NTX.
    entry.bHasParentIndex = FTableType != TVantorTableType::ttZRNTX;
    const int16_t type = eng_IndexType();
    entry.bUnique = type == 2 || type == 4;
    entry.bDesc = eng_SysProp(ZR_SYSPROP_DESCENDING, nullptr) != 0;
    entry.cpTagName = text(eng_TagName(order));
    entry.cpKeyExpr = text(eng_IndexKey());
    entry.cpForExpr = text(eng_IndexCondition());
  }
  restore.Restore();
  return &m_TagInfo;
}

// A closed table answers 0.0.
double TVantorTable::OrderPosGet() { return SelectIfOpen() ? eng_OrderPosGet() : 0.0; }

void TVantorTable::OrderPosSet(double value) {
  if (!SelectIfOpen()) return;
  eng_OrderPosSet(value);
  // The active buffer is given the engine's record number before an exact resync, so the resync
  // lands on the record the position points to.
  setRecordInfo(ActiveBuffer(), eng_RecNo(), vcl::TBookmarkFlag::bfCurrent);
  Resync({vcl::TResyncModeItem::rmExact});
}

int32_t TVantorTable::OrderRecNo() {
  if (!SyncEngineCursor()) return 0;
  return eng_OrderRecNo();
}

// --- Keys maintained on request

bool TVantorTable::KeyAdd(const std::string& tagName) {
  CheckOpen();
  eng_Select(iWA);
  return eng_KeyAdd(tagName.c_str()) != 0;
}

// KeyDrop and KeyData need SyncGuard to pass, and otherwise answer false or empty text without an
// engine call. KeyAdd only needs the table to be open.
bool TVantorTable::KeyDrop(const std::string& tagName) { return SyncGuard() && eng_KeyDrop(tagName.c_str()) != 0; }

std::string TVantorTable::KeyData() { return SyncGuard() ? text(eng_KeyData()) : std::string(); }

// --- Extra index files

void TVantorTable::SetExtraIndexes(const vcl::TStringList& value) {
  // Passing the table's own list changes nothing.
  if (&value == &FExtraIndexes) return;
  SetIndexName("");
  FExtraIndexes.Assign(value);
  // Without an area, the list is only stored, and nothing is opened yet.
  if (iWA > 0) {
    OpenExtraIndexes();
    RefreshOrders();
  }
}

void TVantorTable::ExtraIndexesChanged() { RefreshOrders(); }

}  // namespace vantor
