// The table component's life: construction and destruction, the published
// properties that choose the table, the open sequence with its field
// definitions and record layout, the close, and adopting a work area that
// was opened elsewhere.
#include <algorithm>
#include <cstring>
#include <filesystem>

#include "engine/engine_reports.h"
#include "engine/mxe_engine.h"
#include "os/clock.h"
#include "os/code_page.h"
#include "table/component_search.h"
#include "table/vantor_table.h"
#include "vcl/format_settings.h"
#include "vcl/numbers.h"

namespace vantor {
namespace {

std::string fileNamePart(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// Overwrites a secret before its memory is given back.
void wipe(std::string& secret) {
  // The zeros are stored through a volatile pointer so the compiler cannot drop them as dead
  // writes before the clear.
  volatile char* bytes = secret.data();
  for (size_t i = 0; i < secret.size(); ++i) bytes[i] = 0;
  secret.clear();
}

// A DatabaseName that names a folder rather than a database alias.
bool namesFolder(const std::string& name) { return name.find('/') != std::string::npos; }

vcl::TFieldType fieldTypeOfLetter(char letter, int width, int decimals) {
  switch (letter) {
    case 'B': case 'G': case 'P': return vcl::TFieldType::ftBlob;
    case 'C': return vcl::TFieldType::ftString;
    case 'D': return vcl::TFieldType::ftDate;
    case 'F': case 'N':
      // A whole number of at most four digits maps to a small integer: 'N' width 4 decimals 0 is
      // ftSmallint, width 5 or any decimals is ftFloat.
      return decimals > 0 || width > 4 ? vcl::TFieldType::ftFloat : vcl::TFieldType::ftSmallint;
    case 'I': return vcl::TFieldType::ftInteger;
    case 'L': return vcl::TFieldType::ftBoolean;
    case 'M': return vcl::TFieldType::ftMemo;
    // A field of any other letter keeps its place as raw bytes, so that the
    // dataset's field numbers stay the engine's and its text is written back
    // unchanged.
    default: return vcl::TFieldType::ftBytes;
  }
}

}  // namespace

// The change handlers are bound once here and capture this, so the lists and master link call back
// into this table for its whole life.
TVantorTable::TVantorTable(vcl::TComponent* owner) : vcl::TDataSet(owner) {
  FExtraIndexes.OnChange = [this](vcl::TStringList&) { ExtraIndexesChanged(); };
  FMasterLink.OnMasterChange = [this](vcl::TMasterDataLink&) { MasterChanged(); };
  FMasterLink.OnMasterDisable = [this](vcl::TMasterDataLink&) { MasterDisabled(); };
}

TVantorTable::~TVantorTable() {
  // Marked first so the close below runs knowing the component is going away.
  MarkDestroying();
  try {
    Close();
    // Close only ends an active dataset; a work area still held without an open dataset is closed
    // through InternalClose directly.
    if (iWA > 0) InternalClose();
  } catch (...) {
    // A destructor cannot report; the engine's area goes with the process.
  }
  FMasterLink.SetDataSource(nullptr);
  if (FVantorConnection != nullptr) {
    FVantorConnection->RemoveFreeNotification(this);
    FVantorConnection->RemoveDataSetFromList(this);
  }
  FreeFetchBuffers();
  // The password is overwritten in place before its storage is freed with the object.
  wipe(FPassword);
}

void TVantorTable::Loaded() {
  vcl::TDataSet::Loaded();
  // Reached once the stored properties are all read, so the access method and DatabaseName are
  // final here.
  if (FAccessMethod == TAccessMethod::amLocal) LoadEngineOnce();
  if (FVantorConnection != nullptr) FVantorConnection->SetDataBaseName(FDatabaseName);
}

void TVantorTable::Notification(vcl::TComponent* component, vcl::TOperation operation) {
  vcl::TDataSet::Notification(component, operation);
  if (operation == vcl::TOperation::opRemove && component == FVantorConnection) {
    // The table's work area lives on that connection's server, which is
    // going away: close the dataset without another request through it.
    FVantorConnection = nullptr;
    if (FAccessMethod == TAccessMethod::amServer) {
      // The area number is dropped before Close so InternalClose sends nothing through the
      // connection that is going away.
      iWA = 0;
      try {
        Close();
      } catch (...) {
        // Nothing is left to close through the connection.
      }
    }
  }
}

void TVantorTable::RaiseTableError(const std::string& text) {
  // The text is kept in FErrorMsg as well as thrown.
  FErrorMsg = text;
  throw EVantorError(text);
}

std::string TVantorTable::IndexDamageReported() {
  // Returns the text of the first index-damage report since the engine reports were last
  // forgotten, or an empty string when there was none.
  for (const EngineReport& report : EngineReportsSinceForget())
    if (report.code == kIndexDamaged) return report.text;
  return {};
}

void TVantorTable::DoAfterOpen() {
  if (!FIndexDamage.empty()) {
    // A moved-from string has no set value, so it is cleared explicitly; the damage is told only
    // once per open.
    const std::string message = std::move(FIndexDamage);
    FIndexDamage.clear();
    try {
      // Without a handler the damage becomes an error; either an error or a throwing handler
      // closes the table again before the exception goes on.
      if (!OnIndexDamaged) RaiseTableError(message);
      OnIndexDamaged(*this, message);
    } catch (...) {
      Close();
      throw;
    }
  }
  vcl::TDataSet::DoAfterOpen();
}

void TVantorTable::RaiseEngineFailure(const std::string& what) {
  // The engine's reasons, when there are any, follow the given text on a new line.
  const std::string report = EngineFailureReport();
  RaiseTableError(report.empty() ? what : what + "\r" + report);
}

// --- Properties

void TVantorTable::SetVantorConnection(ServerConnection* value) {
  if (value == FVantorConnection) return;
  if (FVantorConnection != nullptr) {
    // The old connection forgets this table both as a dataset and as a free-notification client
    // before the new one is linked.
    FVantorConnection->RemoveDataSetFromList(this);
    // Neither end may tell the other of its end any more.
    FVantorConnection->RemoveFreeNotification(this);
    RemoveFreeNotification(FVantorConnection);
  }
  FVantorConnection = value;
  // Only in the designer does choosing a connection switch the access method; at run time the
  // method is left as loaded or set.
  if (Designing()) FAccessMethod = value != nullptr ? TAccessMethod::amServer : TAccessMethod::amLocal;
  if (value != nullptr) {
    value->FreeNotification(this);
    value->AddDataSetToList(this);
  }
}

void TVantorTable::SetAccessMethod(TAccessMethod value) {
  if (value == FAccessMethod) return;
  if (Active()) RaiseTableError("Cannot change data access method while table is open");
  FAccessMethod = value;
  if (value == TAccessMethod::amLocal) LoadEngineOnce();
  FreeFetchBuffers();
}

void TVantorTable::SetTableType(TVantorTableType value) {
  if (value == FTableType) return;
  FTableType = value;
  RefreshDefinitions();
}

void TVantorTable::SetCommitLevel(TVantorCommitLevel value) {
  if (value == FCommitLevel) return;
  if (Active()) RaiseTableError("Cannot change the commit level while the table is opened");
  FCommitLevel = value;
}

void TVantorTable::SetTableName(const std::string& value) {
  if (value == FTableName) return;
  // A work area that is held, even while the dataset is closed, also blocks the change.
  if (iWA != 0 || Active()) RaiseTableError("Cannot perform this operation on an open table");
  FTableName = value;
  RefreshDefinitions();
}

void TVantorTable::SetDatabaseName(const std::string& value) {
  if (value == FDatabaseName) return;
  // A folder name would silently turn an open server table into a local
  // one whose work area number means nothing to the local engine.
  if (namesFolder(value) && FAccessMethod == TAccessMethod::amServer && Active())
    RaiseTableError("Cannot change data access method while table is open");
  // The cached database component is dropped so Database() searches again under the new name.
  FDatabase = nullptr;
  FDatabaseName = value;
  // A name with '/' is a folder, which only the local engine can use.
  if (namesFolder(value)) FAccessMethod = TAccessMethod::amLocal;
  if (FVantorConnection != nullptr) FVantorConnection->SetDataBaseName(value);
  // On an open table the folder is resolved again, and the table closes when its file is not found
  // there.
  if (Active() && !FTableName.empty()) {
    FDataPath = ResolveDataPath();
    if (!FDataPath.empty() && FDataPath.back() != '/') FDataPath += '/';
    if (!Exists()) Close();
    RefreshDefinitions();
  }
}

void TVantorTable::SetPassword(const std::string& value) {
  // The old secret is wiped before being replaced, so its bytes are not left in freed memory.
  wipe(FPassword);
  FPassword = value;
  if (iWA > 0) {
    eng_Select(iWA);
    eng_SetPassword(FPassword.c_str());
    // With an area open, the buffered records are read again under the new setting.
    Resync({});
  }
}

void TVantorTable::SetExclusive(bool value) {
  if (value == FExclusive) return;
  if (Active()) RaiseTableError("Cannot perform this operation on an open table");
  FExclusive = value;
}

void TVantorTable::SetReadOnly(bool value) {
  if (value == FReadOnly) return;
  if (Active()) RaiseTableError("Cannot perform this operation on an open table");
  FReadOnly = value;
}

void TVantorTable::SetTurboRead(bool value) {
  FTurboRead = value;
  if (iWA > 0) {
    eng_Select(iWA);
    eng_SetTurboRead(value);
  }
}

void TVantorTable::SetOEMTranslate(bool value) {
  if (value == FTranslate) return;
  FTranslate = value;
  if (iWA > 0) {
    eng_Select(iWA);
    eng_SetTranslate(value);
    Resync({});
  }
}

void TVantorTable::SetWriteBlobHeader(bool value) {
  if (value == FWriteBlobHdr) return;
  FWriteBlobHdr = value;
  // The flag goes to the engine as a pointer-sized value, -1 for on and 0 for off.
  SysProp(ZR_SYSPROP_BLOB_HEADER, reinterpret_cast<void*>(intptr_t(value ? -1 : 0)));
}

int32_t TVantorTable::SysProp(uint16_t item, void* data) { return eng_SysProp(int16_t(item), data); }

void TVantorTable::RefreshDefinitions() {
  // The definitions are always cleared; they are rebuilt with the record layout and the index
  // definitions only while the table is active.
  FieldDefs().Clear();
  FieldDefs().Updated = false;
  if (!Active()) return;
  InternalInitFieldDefs();
  LayOutRecordBuffers();
  FIndexDefs.Updated = false;
  UpdateIndexDefs();
}

// --- The open sequence

std::string TVantorTable::MakeAlias(const std::string& tableName) {
  // Builds an engine alias from the file name: upper-cased, cut at the first '.', at most eight
  // characters, every non-letter made '_' ("my-t2.dbf" gives "MY_T_").
  if (tableName.empty()) return {};
  std::string alias = os::toUpper(fileNamePart(tableName));
  alias = alias.substr(0, alias.find('.')).substr(0, 8);
  for (char& c : alias) {
    if (c < 'A' || c > 'Z') c = '_';
  }
  if (!server()) LoadEngineOnce();
  // While the alias is taken a number replaces its tail, built on the last try: "ORDERS" taken
  // gives "ORDERS1", then "ORDERS12", then "ORDERS13".
  for (int n = 1; eng_WorkArea(alias.c_str()) != 0; ++n) {
    const std::string digits = std::to_string(n);
    alias = alias.substr(0, 8 - std::min<size_t>(digits.size(), 8)) + digits;
  }
  return alias;
}

int16_t TVantorTable::DriverTypeOf() const {
  const int16_t type = int16_t(FTableType);
  // Types 1 to 4 go to the engine as they are; any other falls back to the Fox driver.
  return type >= 1 && type <= 4 ? type : int16_t(ZR_TABLE_FOX);
}

int16_t TVantorTable::OpenModeOf() const {
  // Exclusive wins over read-only; read-only applies only to a shared open.
  return int16_t(FExclusive ? ZR_OPEN_EXCLUSIVE : FReadOnly ? ZR_OPEN_READONLY : ZR_OPEN_SHARED);
}

void TVantorTable::ApplyEnvSettings() {
  // The settings are reset first, so a table whose environment is gone keeps neither the old
  // settings nor its date texts.
  FApplyEnvSettings = false;
  FProgramDates.reset();
  TVantorSearchObject search;
  TVantorEnvBase* env = search.SearchFirst<TVantorEnvBase>();
  if (env == nullptr) return;
  // Only the first environment component found is used.
  if (!env->AppliesTo(FAccessMethod)) {
    // The environment sets the program's date texts whatever it applies
    // to: this table's engine must read them too.
    FProgramDates = env->ProgramDateSettings();
    return;
  }
  const TVantorTableSettings settings = env->TableSettings();
  FEpoch = settings.Epoch;
  FErrorLevel = settings.ErrorLevel;
  FCountNeedsRefresh = settings.CountNeedsRefresh;
  FErrorFunc = settings.ErrorFunc;
  FCentury = settings.Century;
  FExact = settings.Exact;
  FSoftSeek = settings.SoftSeek;
  FDateFormat = settings.DateFormat;
  FEngineDateCode = settings.EngineDateCode;
  FMemoBlockSize = settings.MemoBlockSize;
  FDeleted = settings.Deleted;
  FApplyEnvSettings = true;
}

void TVantorTable::ApplyDateSettings(const TVantorDateSettings& settings) {
  // The engine takes -1 for on and 0 for off.
  const int16_t century = settings.Century ? -1 : 0;
  if (server()) {
    // A connection that is down has no session to tell; the next open tells the new one.
    if (FVantorConnection == nullptr || !FVantorConnection->Connected()) return;
    ServerConnection& link = *FVantorConnection;
    link.vn_SetDateFormat(uint16_t(settings.EngineDateCode));
    link.vn_SetCentury(century);
  } else if (LoadEngineOnce()) {
    zr::zr_SetDateFormat(settings.EngineDateCode);
    zr::zr_SetCentury(century);
  }
}

void TVantorTable::OpenWorkArea() {
  // An area handed in by AssignWorkArea is kept; otherwise any earlier number is dropped so a new
  // area is opened.
  if (!FIndirectlyAssigned) iWA = 0;
  FIndexDamage.clear();
  // An error function other than -1 lets the open go on quietly and decide by the area number at
  // the end.
  if (FTableName.empty() && FErrorFunc == -1) RaiseTableError(Name() + " : Missing TableName property");
  std::string alias;
  if (!server()) {
    if (!LoadEngineOnce()) RaiseTableError(EngineBinding.LoadError());
    // A refused write is told with the engine's reasons, whatever its error level.
    ListenToEngineReports();
    alias = MakeAlias(FTableName);
  }
  const int16_t driverType = DriverTypeOf();
  const int16_t openMode = OpenModeOf();
  ApplyEnvSettings();
  if (!server() && !Exists() && FErrorFunc == -1)
    RaiseTableError("Table, file or directory does not exist.\rFile: " + GetFullTableName());
  // Texts the program converts to dates put two-digit years into the
  // table's hundred years, the same rule the record conversions use.
  vcl::FormatSettings().TwoDigitYearEpoch = FEpoch;
  if (server()) {
    OpenServerWorkArea(driverType, openMode);
  } else {
    const auto on = [](bool value) { return int16_t(value ? -1 : 0); };
    if (FApplyEnvSettings) {
      zr::zr_SetEpoch(int16_t(FEpoch));
      zr::zr_SetDeleted(on(FDeleted));
      zr::zr_SetCentury(on(FCentury));
      zr::zr_SetMemoBlockSize(int16_t(FMemoBlockSize));
      zr::zr_SetDateFormat(FEngineDateCode);
      zr::zr_SetSoftSeek(on(FSoftSeek));
      zr::zr_SetExact(on(FExact));
    } else if (FProgramDates) {
      ApplyDateSettings(*FProgramDates);
    }
    if (FErrorFunc == -1) zr::zr_ErrorLevel(0);
    if (iWA < 1) {
      const std::string path = FDataPath + fileNamePart(FTableName);
      // Earlier reports are forgotten so only those of this open can mark the index as damaged.
      ForgetEngineReports();
      iWA = eng_UseEx(path.c_str(), alias.c_str(), openMode, driverType, int16_t(FCommitLevel));
      if (iWA >= 1) FIndexDamage = IndexDamageReported();
    }
    // Locally a failed open always raises, whatever the error function.
    if (iWA < 1) {
      iWA = 0;
      RaiseTableError("Unable to open table: " + GetFullTableName());
    }
    zr::zr_ErrorLevel(int16_t(FErrorLevel));
    zr::zr_SetTurboRead(on(FTurboRead));
    zr::zr_SetTranslate(on(FTranslate));
    FMXEFieldCount = FFieldCount = zr::zr_FieldCount();
    FRecSize = zr::zr_RecSize();
    FIsEncrypted = IsEncrypted(0);
    // The password is given after FIsEncrypted is read, so the flag tells the file's state, not
    // the password's.
    if (!FPassword.empty()) zr::zr_SetPassword(FPassword.c_str());
    zr::zr_SetTurboRead(on(FTurboRead));
    if (!FIndexName.empty()) {
      const std::string name = FIndexName;
      // Clearing the index name first makes the set below open the index again on the new area
      // rather than return as unchanged.
      SetIndexName("");
      SetIndexName(name);
    }
    OpenExtraIndexes();
    FIndexDefs.Updated = false;
    UpdateIndexDefs();
    FRowCount = zr::zr_RecCount();
    const char* condition = zr::zr_IndexCondition();
    FIndexCondition = condition != nullptr ? condition : "";
  }
  FRecCount = FRowCount;
  // With no active order the index name is forgotten.
  if (iWA > 0 && FIndexOrd <= 0) ForgetIndexName();
  if (iWA != 0) {
    FCountNeedsRefresh = true;
    FUpdateLockList = true;
  } else if (FErrorFunc == -1) {
    // Reached with no area only when no raise came earlier; a server open with a missing user name
    // or password gets that reason instead.
    if (server() && FVantorConnection != nullptr &&
        (FVantorConnection->User().empty() || FVantorConnection->Password().empty()))
      RaiseTableError("Must include User Name and Password to open table through the Vantor Database Server");
    RaiseTableError("Unable to open table.\rFile: " + GetFullTableName());
  }
}

void TVantorTable::OpenServerWorkArea(int16_t driverType, int16_t openMode) {
  if (FDatabaseName.empty()) RaiseTableError("Missing DatabaseName property");
  ServerConnection& link = connection();
  int32_t error = 0;
  std::string errorText;
  if (iWA < 1) {
    // Date settings are sent only for a new open and only when the environment settings do not
    // cover this table.
    if (!FApplyEnvSettings && FProgramDates) ApplyDateSettings(*FProgramDates);
    int16_t encrypted = 0;
    // The order number comes back through a local and is stored once the call returns.
    int32_t indexOrd = FIndexOrd;
    iWA = link.vn_QuickUse(FDatabaseName.c_str(), fileNamePart(FTableName).c_str(), openMode, driverType, FRowCount,
                           FMXEFieldCount, FRecSize, encrypted, FPassword, FTurboRead, FIndexName.c_str(), FEpoch,
                           FEngineDateCode, FMemoBlockSize, FDeleted, FCentury, FSoftSeek, FExact, FTranslate,
                           FApplyEnvSettings, FIndexCondition.c_str(), int32_t(FCommitLevel), indexOrd, FIndexDefs,
                           error, errorText);
    FIsEncrypted = encrypted != 0;
    FIndexOrd = indexOrd;
  }
  // An open that went through can carry the engine's word that its index
  // files need a rebuild, as a local open does.
  if (error == kIndexDamaged && iWA > 0) {
    FIndexDamage = errorText;
  } else if (error > 0) {
    iWA = 0;
    RaiseTableError(errorText);
  }
  if (iWA > 0) {
    // On the server the index is set again only for ttZRNTX tables; the server's open has already
    // taken the index name.
    if (!FIndexName.empty() && FTableType == TVantorTableType::ttZRNTX) {
      const std::string name = FIndexName;
      SetIndexName("");
      SetIndexName(name);
    }
    OpenExtraIndexes();
    // The server filled FIndexDefs during the open, so they are marked as current.
    FIndexDefs.Updated = true;
  }
}

void TVantorTable::InternalOpen() {
  // With no area held the counts start at zero; a handed-in area keeps the counts read from it.
  if (iWA < 1) FRowCount = FMXEFieldCount = FFieldCount = 0;
  FFetchLastRec = 0;
  FFetchReadCount = -1;
  FreeFetchBuffers();
  if (server()) {
    if (FVantorConnection == nullptr) RaiseTableError("No VantorConnection specified");
    if (!FVantorConnection->Connected()) {
      iWA = 0;
      RaiseTableError("Not connected");
    }
  }
  // The flag keeps InternalInitFieldDefs from closing the area it opens, since the cursor is not
  // yet open.
  LOpeningTable = true;
  try {
    InternalInitFieldDefs();
  } catch (...) {
    LOpeningTable = false;
    throw;
  }
  LOpeningTable = false;
  // No area means an error function chose not to raise; the dataset then has no fields bound to
  // records.
  if (iWA == 0) return;
  if (DefaultFields()) CreateDefaultFields();
  BindFields(true);
  FRecNo = 0;
  LayOutRecordBuffers();
  LMXERecordBuffer.assign(size_t(FRecSize), 0);
  FCursorOpen = true;
  // A bookmark is four bytes.
  BookmarkSize = 4;
  if (FFiltered) eng_Query(FFilterStr.c_str());
  if (FScoped) ApplyNamedScope();
  // A master link narrows the records to the master's key, given as both ends of the scope.
  if (FMasterLink.DataSource() != nullptr && FMasterLink.Active() && !FMasterLink.Fields().empty()) {
    eng_Select(iWA);
    FLastScopeVar = MasterKeyText();
    FLastIndexNameVar = FIndexName;
    eng_SetScope(FLastScopeVar.c_str(), FLastScopeVar.c_str());
  }
  // Fetch counters are reset again after the move, since filter, scope and top move the engine's
  // position.
  eng_GoTop();
  FFirstCrack = true;
  FFetchLastRec = 0;
  FFetchReadCount = -1;
}

void TVantorTable::ApplyNamedScope() {
  eng_Select(iWA);
  eng_SetScope(FScopeBegin.c_str(), FScopeEnd.c_str());
  const char* low = eng_GetScope(0);
  const char* high = eng_GetScope(1);
  // A scope with an upper bound alone is in force as well (as SetScope finds it).
  FScoped = (low != nullptr && *low != 0) || (high != nullptr && *high != 0);
}

void TVantorTable::DescribeEngineField(int index, std::string& name, std::string& type, int& width, int& decimals,
                                       int& offset) {
  if (!server()) {
    const char* engineName = eng_FieldName(int16_t(index));
    name = engineName != nullptr ? engineName : "";
    const char* letter = eng_FieldType(name.c_str());
    type = letter != nullptr ? letter : "";
    // The engine's offset is 1-based; the image index counts the deletion
    // mark as 0, so the first field stands at 1.
    offset = eng_FieldOffset(name.c_str()) - 1;
    width = eng_FieldWidth(name.c_str());
    decimals = eng_FieldDecimals(name.c_str());
    return;
  }
  // Server fields come from the structure read by ReadServerLayout, 1-based here and 0-based in
  // the list; at() throws for an index past its end.
  const ServerFieldLayout& field = FServerFields.at(size_t(index - 1));
  name = field.name;
  type = std::string(vcl::TrimBlanks(field.type));
  width = field.width;
  decimals = field.decimals;
  offset = field.offset;
}

void TVantorTable::ReadServerLayout() {
  try {
    CheckServerTableSize(FMXEFieldCount, FRecSize);
    // The structure is read from the server once per open; InternalClose clears the list so the
    // next open reads it again.
    if (FStructList.Count() == 0) {
      std::string text;
      if (vcl::TStream* structure = connection().vn_GetStructure()) {
        structure->SetPosition(0);
        text = structure->ReadAll();
      }
      FServerFields = ReadServerStructure(text, FMXEFieldCount, FRecSize);
      FStructList.SetText(text);
    }
  } catch (const EServerTableLayout& e) {
    FStructList.Clear();
    FServerFields.clear();
    // The server opened the table: it must not stay open there behind a
    // component that refused it.
    try {
      eng_Select(iWA);
      eng_Close();
    } catch (...) {
      // The refusal is what the caller must hear of.
    }
    iWA = 0;
    RaiseTableError(e.what());
  }
}

void TVantorTable::InternalInitFieldDefs() {
  // A handed-in area goes through OpenWorkArea too, so its counts and settings are read before the
  // layout.
  if (FIndirectlyAssigned || iWA == 0) OpenWorkArea();
  if (iWA == 0) return;
  LFieldOffsets.clear();
  FieldDefs().Clear();
  eng_Select(iWA);
  if (server()) ReadServerLayout();
  FFieldCount = FMXEFieldCount;
  // Slot 0 of each array stays unused so the arrays are indexed by the engine's 1-based field
  // numbers.
  FFieldName.assign(size_t(FFieldCount) + 1, {});
  FFieldType.assign(size_t(FFieldCount) + 1, {});
  FFieldWidth.assign(size_t(FFieldCount) + 1, 0);
  FFieldDecimals.assign(size_t(FFieldCount) + 1, 0);
  FFieldOffset.assign(size_t(FFieldCount) + 1, 0);
  for (int i = 1; i <= FFieldCount; ++i) {
    std::string name, type;
    int width = 0, decimals = 0, offset = 0;
    DescribeEngineField(i, name, type, width, decimals, offset);
    // A field the engine describes past the record image would make every
    // conversion read or write outside it.
    if (offset < 1 || width < 0 || int64_t(offset) + width > FRecSize)
      RaiseTableError("Invalid field structure: " + name);
    FFieldName[size_t(i)] = os::toUpper(name);
    FFieldType[size_t(i)] = type;
    FFieldWidth[size_t(i)] = width;
    FFieldDecimals[size_t(i)] = decimals;
    FFieldOffset[size_t(i)] = offset;
    TFieldInfo info;
    info.MXEOffset = offset;
    info.Width = width;
    info.Decimals = decimals;
    LFieldOffsets.push_back(info);
    const vcl::TFieldType fieldType = fieldTypeOfLetter(type.empty() ? ' ' : type[0], width, decimals);
    // Only string and raw-byte fields carry a size; others take it from their type.
    const int size = fieldType == vcl::TFieldType::ftString || fieldType == vcl::TFieldType::ftBytes ? width : 0;
    FieldDefs().Add(name, fieldType, size, false);
  }
  FieldDefs().Updated = true;
  // Read outside an open (the designer asking for definitions), the area is let go again; a server
  // area is left open there, only its number is forgotten.
  if (!FCursorOpen && !LOpeningTable) {
    if (!server()) {
      eng_Select(iWA);
      eng_Close();
    }
    iWA = 0;
  }
}

void TVantorTable::CreateDefaultFields() {
  if (iWA != 0) eng_Select(iWA);
  for (int k = 0; k < FieldDefs().Count(); ++k) {
    const vcl::TFieldDef& def = FieldDefs()[k];
    std::unique_ptr<vcl::TField> field = def.CreateField();
    if (!field) continue;
    if (auto* number = dynamic_cast<vcl::TFloatField*>(field.get())) {
      int width = 0, decimals = 0;
      if (!server()) {
        width = eng_FieldWidth(def.Name.c_str());
        decimals = eng_FieldDecimals(def.Name.c_str());
      } else if (size_t(k) + 1 < FFieldWidth.size()) {
        width = FFieldWidth[size_t(k) + 1];
        decimals = FFieldDecimals[size_t(k) + 1];
      }
      // Two decimals give "0.00", none gives "0"; one more digit than the width is allowed for
      // display.
      number->DisplayFormat = decimals > 0 ? "0." + std::string(size_t(decimals), '0') : "0";
      number->Precision = width + 1;
    }
    AddField(std::move(field));
  }
}

void TVantorTable::InternalClose() {
  // -1 marks the counts as unknown until the next open reads them.
  FRowCount = FRecCount = -1;
  FCountNeedsRefresh = true;
  FDataPath.clear();
  FCursorOpen = false;
  BindFields(false);
  LMXERecordBuffer.clear();
  if (DefaultFields()) DestroyFields();
  LFieldOffsets.clear();
  FStructList.Clear();
  FServerFields.clear();
  // A server's alias answer says nothing about whether it still holds the
  // area: close it there always, or the table stays open on the server.
  if (iWA > 0 && (server() || !eng_Alias(iWA).empty())) {
    eng_Select(iWA);
    eng_Close();
  }
  iWA = 0;
  // A later open picks its own area again unless AssignWorkArea is called first.
  FIndirectlyAssigned = false;
}

bool TVantorTable::AssignWorkArea(int16_t WA) {
  // Numbers below 1 are refused without any change.
  if (WA <= 0) return false;
  FIndirectlyAssigned = true;
  bool reopen = true;
  if (Active()) {
    reopen = false;
    if (WA != iWA) {
      Close();
      // Close clears the handed-in mark through InternalClose, so it is set again before the new
      // area is taken.
      FIndirectlyAssigned = true;
      reopen = true;
    }
  }
  eng_Select(WA);
  if (reopen) {
    // The table name is taken from the area's file, folder removed, so later paths and aliases
    // follow that file.
    iWA = WA;
    const char* base = eng_BaseName();
    FTableName = fileNamePart(base != nullptr ? base : "");
  }
  // Results unused here; the calls leave the engine's order and condition as they are.
  eng_IndexOrd();
  const char* filter = eng_DBFilter();
  FFilterStr = filter != nullptr ? filter : "";
  const char* low = eng_GetScope(0);
  const char* high = eng_GetScope(1);
  FScopeBegin = low != nullptr ? low : "";
  FScopeEnd = high != nullptr ? high : "";
  // A scope with an upper bound alone is in force as well (as SetScope finds it).
  FScoped = !FScopeBegin.empty() || !FScopeEnd.empty();
  // ttZRNTX tables name their order by index file, other types by tag.
  const char* order = FTableType == TVantorTableType::ttZRNTX ? eng_IndexName(int16_t(FIndexOrd))
                                                              : eng_TagName(int16_t(FIndexOrd));
  FIndexName = order != nullptr ? order : "";
  FMXEFieldCount = FFieldCount = eng_FieldCount();
  FRecSize = eng_RecSize();
  FIsEncrypted = IsEncrypted(0);
  if (!FIndexName.empty() && (!server() || FTableType == TVantorTableType::ttZRNTX)) {
    const std::string name = FIndexName;
    SetIndexName("");
    SetIndexName(name);
  }
  OpenExtraIndexes();
  if (server()) {
    FIndexDefs.Updated = true;
  } else {
    FIndexDefs.Updated = false;
    UpdateIndexDefs();
  }
  FRowCount = eng_RecCount();
  eng_IndexCondition();
  FRecCount = FRowCount;
  FCountNeedsRefresh = true;
  // Opening runs OpenWorkArea, which keeps this area because it was handed in, then binds fields
  // to it; on an active table with the same area only the state above is refreshed.
  if (reopen) Open();
  return Active();
}

}  // namespace vantor
