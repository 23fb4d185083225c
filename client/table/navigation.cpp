// Fetching and moving: how the table answers the dataset's requests for the
// current, next or prior record (locally by moving the engine's record
// pointer, on a server from blocks of records fetched through the
// connection), the dataset's positioning slots, and the public navigation
// methods with their speed mode that goes to the engine directly.
#include <cmath>
#include <cstring>
#include <utility>

#include "engine/mxe_engine.h"
#include "table/area_restore.h"
#include "table/vantor_table.h"

namespace vantor {

using vcl::TBookmarkFlag;
using vcl::TGetMode;
using vcl::TGetResult;
using vcl::TRecordBuffer;

namespace {
// The fetch result of an entry where the server's engine could not read on.
constexpr uint8_t kFetchFailed = 3;
}  // namespace

TGetResult TVantorTable::GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) {
  // A read that raises (the engine's failure, or the connection's) or
  // serves nothing leaves the dataset showing no record of the table: it
  // stays marked failed until a read ends with a record or an end.
  FReadFailed = true;
  eng_Select(iWA);
  TGetResult result = TGetResult::grOK;
  bool accept = true;
  do {
    int32_t recNo = 0;
    if (server()) {
      result = FetchBlock(FFirstCrack, FLastCrack, mode);
      recNo = FRecNo;
    } else {
      const int32_t before = FFirstCrack || FLastCrack ? 0 : eng_RecNo();
      result = TGetResult::grOK;
      switch (mode) {
        case TGetMode::gmCurrent:
          if (eng_Bof() != 0 && eng_Eof() != 0) {
            result = TGetResult::grEOF;
          } else if (eng_Eof() != 0 && FEOFAction == TEOFAction::eaMoveLast) {
            eng_GoBottom();
            if (eng_Eof() != 0) result = TGetResult::grEOF;
          }
          break;
        case TGetMode::gmNext:
          if (FFirstCrack) eng_GoTop();
          else eng_Skip(1);
          if (eng_Eof() != 0 || eng_RecNo() == before) {
            eng_GoBottom();
            result = TGetResult::grEOF;
          }
          break;
        case TGetMode::gmPrior:
          if (FLastCrack) eng_GoBottom();
          else eng_Skip(-1);
          if (eng_Bof() != 0 || eng_RecNo() == before) {
            eng_GoTop();
            result = TGetResult::grBOF;
          }
          break;
      }
      recNo = eng_RecNo();
      fFRecOrdinal = -2;
    }
    // The next pass of a filtered read moves on from this record, not from
    // the end it started at.
    FFirstCrack = FLastCrack = false;
    InternalInitRecord(buffer);
    if (result == TGetResult::grOK) {
      if (!server()) eng_GetRecord(LMXERecordBuffer.data());
      ReadEngineRecord(buffer);
      setRecordInfo(buffer, recNo, TBookmarkFlag::bfCurrent);
      GetCalcFields(buffer);
      if (OnFilterRecord && Filtered()) {
        accept = AcceptedByFilter(buffer);
        eng_Select(iWA);
        if (!accept && mode == TGetMode::gmCurrent) result = TGetResult::grEOF;
      }
    }
    if (result == TGetResult::grError) {
      if (doCheck) RaiseTableError("Cannot perform this operation on an empty table");
      break;
    }
  } while (!accept && result == TGetResult::grOK);
  FFirstCrack = FLastCrack = false;
  FReadFailed = result == TGetResult::grError;
  return result;
}

bool TVantorTable::AcceptedByFilter(TRecordBuffer buffer) {
  const vcl::TDataSetState saved = SetTempState(vcl::TDataSetState::dsFilter);
  LFilterRecordBuffer = buffer;
  bool accept = true;
  try {
    OnFilterRecord(*this, accept);
  } catch (...) {
    // A failing filter handler lets the record through.
  }
  LFilterRecordBuffer = nullptr;
  RestoreState(saved);
  return accept;
}

void TVantorTable::EnsureFetchBuffers() {
  while (FFetchRecs.size() < size_t(FFetchCount)) {
    FFetchData.push_back(std::make_unique<uint8_t[]>(size_t(FRecSize)));
    FetchList entry;
    entry.Data = FFetchData.back().get();
    FFetchRecs.push_back(entry);
  }
}

void TVantorTable::FreeFetchBuffers() {
  FFetchRecs.clear();
  FFetchData.clear();
  FFetchLastRec = 0;
  FFetchReadCount = -1;
}

TGetResult TVantorTable::FetchBlock(bool firstCrack, bool lastCrack, TGetMode mode) {
  EnsureFetchBuffers();
  if (mode == FFetchSavedDirection && FFetchLastRec < FFetchReadCount - 1) {
    ++FFetchLastRec;
  } else {
    FFetchLastRec = 0;
    // A request that fails leaves the count alone: no entry of the last
    // block may pass for one of this block.
    FFetchReadCount = -1;
    connection().vn_MultiTraverseTable(FFetchReadCount, firstCrack, lastCrack, int32_t(FEOFAction), mode,
                                       FFetchSavedDirection, LMXERecordBuffer.data(), FRecSize, FFetchCount, FRecNo,
                                       FFetchRecs);
    // A block the server could not send, or one that ends where its engine
    // could not read on, ends the walk with the server's report (once the
    // records before that point are served), never as the end of the table.
    FFetchFailure = connection().LastMoveRefusal();
  }
  const bool failed = !FFetchFailure.empty() && (FFetchReadCount < 1 || FFetchReadCount > int32_t(FFetchRecs.size()) ||
                                                 FFetchRecs[size_t(FFetchLastRec)].FetchResult == kFetchFailed);
  if (failed) {
    FFetchReadCount = -1;
    FReadFailed = true;
    RaiseTableError("Unable to read the records\r" + std::exchange(FFetchFailure, {}));
  }
  // A block the server could not fill leaves nothing to serve.
  if (FFetchReadCount < 1 || FFetchReadCount > int32_t(FFetchRecs.size())) {
    FFetchReadCount = -1;
    return TGetResult::grError;
  }
  const FetchList& entry = FFetchRecs[size_t(FFetchLastRec)];
  std::memcpy(LMXERecordBuffer.data(), entry.Data, size_t(FRecSize));
  FRecNo = entry.RecNum;
  fFRecOrdinal = entry.RecOrdinal;
  FFetchSavedDirection = mode;
  // The server read the whole block: its cursor has moved past this record.
  FServerCursorAway = true;
  return entry.FetchResult <= 3 ? TGetResult(entry.FetchResult) : TGetResult::grError;
}

// --- Positioning slots of the dataset

void TVantorTable::InternalFirst() {
  if (iWA > 0) {
    // The engine may have lost the area (closed elsewhere): open it again.
    if (!server() && eng_Alias(iWA).empty()) OpenWorkArea();
    eng_Select(iWA);
    eng_GoTop();
  }
  FFetchReadCount = -1;
  FFirstCrack = true;
  FLastCrack = false;
  FRecNo = 0;
}

void TVantorTable::InternalLast() {
  if (iWA > 0) {
    eng_Select(iWA);
    eng_GoBottom();
  }
  FFetchReadCount = -1;
  FLastCrack = true;
  FFirstCrack = false;
}

void TVantorTable::InternalRefresh() {
  const std::string filter = DBFilter();
  if (filter.empty()) return Resync({});
  const int32_t recNo = eng_RecNo();
  if (eng_QueryTest(filter.c_str()) > 0) {
    Query(filter);
    eng_Go(recNo);
  }
}

void TVantorTable::InternalGotoBookmark(const void* bookmark) {
  int32_t recNo = 0;
  std::memcpy(&recNo, bookmark, 4);
  bool hidden = false;
  try {
    hidden = HiddenDeletedRecord(recNo);
    if (!hidden) Go(recNo);
  } catch (...) {
    RaiseTableError("Invalid bookmark");
  }
  if (hidden) RaiseTableError("Invalid bookmark\rThe record has been deleted");
}

bool TVantorTable::HiddenDeletedRecord(int32_t recNo) {
  if (iWA <= 0) return false;
  eng_Select(iWA);
  if (!DeletedRecordsHidden()) return false;
  eng_Go(recNo);
  const bool deleted = eng_Deleted() != 0;
  // The engine no longer stands on the dataset's record.
  CursorPosChanged();
  return deleted;
}

void TVantorTable::InternalSetToRecord(TRecordBuffer buffer) {
  eng_Select(iWA);
  eng_Go(recordNumberOf(buffer));
}

int TVantorTable::CompareBookmarks(const vcl::TBookmark& first, const vcl::TBookmark& second) {
  if (first.size() < 4 || second.size() < 4) return 2;
  int32_t r1 = 0, r2 = 0;
  std::memcpy(&r1, first.data(), 4);
  std::memcpy(&r2, second.data(), 4);
  const auto byRecord = [&] { return r1 == r2 ? 0 : r1 < r2 ? -1 : 1; };
  if (FIndexName.empty()) return byRecord();
  eng_Select(iWA);
  const int32_t saved = eng_RecNo();
  AreaRestore restore(*this);
  const char* key = eng_IndexKey();
  const std::string expression = key != nullptr ? key : "";
  // The key of each record as its own value, compared here: numbers as
  // numbers, logicals as truth values, texts (dates as yyyymmdd) byte by byte.
  const int16_t type = eng_EvalTest(expression.c_str());
  struct Key {
    std::string text;
    double number = 0;
  };
  const auto keyOf = [&](int32_t recNo) {
    eng_Go(recNo);
    Key value;
    if (type == 2) value.number = eng_EvalNumeric(expression.c_str());
    else if (type == 3) value.number = eng_EvalLogical(expression.c_str()) != 0 ? 1 : 0;
    else if (const char* text = eng_EvalString(expression.c_str())) value.text = text;
    return value;
  };
  const Key k1 = keyOf(r1);
  const Key k2 = keyOf(r2);
  int result = 0;
  const bool equal = type == 2 || type == 3 ? k1.number == k2.number : k1.text == k2.text;
  if (equal) {
    result = byRecord();
  } else {
    const bool less = type == 2 || type == 3 ? k1.number < k2.number : k1.text < k2.text;
    const bool descending = eng_SysProp(ZR_SYSPROP_DESCENDING, nullptr) != 0;
    result = less != descending ? -1 : 1;
  }
  eng_Go(saved);
  return result;
}

int TVantorTable::GetRecordCount() {
  if (FCountNeedsRefresh || FRowCount == -1) RefreshCount();
  return FRowCount;
}

int32_t TVantorTable::GetRecOrdinal() {
  if (fFRecOrdinal == -2) {
    // Select first: the engine's current area may be another table's.
    eng_Select(iWA);
    fFRecOrdinal = int32_t(std::trunc(eng_OrderPosGet() * FRowCount));
  }
  return fFRecOrdinal;
}

int TVantorTable::GetRecNo() {
  if (iWA <= 0 || !FCursorOpen) return 0;
  eng_Select(iWA);
  UpdateCursorPos();
  if (FIndexOrd == 0 || FTableType == TVantorTableType::ttZRNTX) return FRecNo;
  if (FCountNeedsRefresh || FRowCount == -1) RefreshCount();
  return GetRecOrdinal();
}

void TVantorTable::SetRecNo(int value) {
  if (iWA <= 0) return;
  CheckBrowseMode();
  eng_Select(iWA);
  AreaRestore restore(*this);
  eng_Go(value);
  if (FRowCount > 0) eng_OrderPosSet(double(value) / FRowCount);
  setRecordInfo(ActiveBuffer(), eng_RecNo(), TBookmarkFlag::bfCurrent);
  Resync({});
}

int32_t TVantorTable::RecNo() {
  if (iWA <= 0) return 0;
  if (FSpeedMode) {
    eng_Select(iWA);
    return eng_RecNo();
  }
  const TRecordBuffer buffer = State() == vcl::TDataSetState::dsCalcFields ? CalcBuffer() : ActiveBuffer();
  return buffer != nullptr ? recordNumberOf(buffer) : 0;
}

bool TVantorTable::IsSequenced() { return FTableType != TVantorTableType::ttZRNTX && FSequenced; }

void TVantorTable::SetSequenced(bool value) {
  if (value == FSequenced) return;
  FSequenced = value;
  if (!Active()) return;
  UpdateCursorPos();
  Resync({});
}

void TVantorTable::Resync(vcl::TResyncMode mode) {
  if (iWA <= 0 || FSpeedMode || !Active()) return;
  eng_Select(iWA);
  eng_Go(RecNo());
  vcl::TDataSet::Resync(mode);
}

int TVantorTable::MoveBy(int distance) {
  FFetchReadCount = -1;
  if (FSpeedMode) {
    Skip(distance);
    return distance;
  }
  return vcl::TDataSet::MoveBy(distance);
}

void TVantorTable::BeforeMove() {
  if (FSpeedMode) return;
  CheckBrowseMode();
  if (!ControlsDisabled()) DoBeforeScroll();
}

void TVantorTable::AfterMove() {
  if (!FSpeedMode) DoAfterScroll();
}

void TVantorTable::Next() {
  if (FSpeedMode) Skip(1);
  else vcl::TDataSet::Next();
}

void TVantorTable::Prior() {
  if (FSpeedMode) Skip(-1);
  else vcl::TDataSet::Prior();
}

void TVantorTable::DoAfterScroll() {
  if (iWA > 0) UpdateCursorPos();
  vcl::TDataSet::DoAfterScroll();
}

// --- Public navigation

void TVantorTable::Go(int32_t value) {
  if (iWA <= 0) return;
  if (FSpeedMode) {
    eng_Select(iWA);
    eng_Go(value);
    return;
  }
  BeforeMove();
  AreaRestore restore(*this);
  setRecordInfo(ActiveBuffer(), value, TBookmarkFlag::bfCurrent);
  FFetchReadCount = -1;
  Resync({});
  AfterMove();
}

void TVantorTable::GoTop() {
  if (iWA <= 0) return;
  FFetchReadCount = -1;
  if (!FSpeedMode) return First();
  eng_Select(iWA);
  eng_GoTop();
}

void TVantorTable::GoBottom() {
  if (iWA <= 0) return;
  FFetchReadCount = -1;
  if (!FSpeedMode) return Last();
  eng_Select(iWA);
  eng_GoBottom();
}

void TVantorTable::Skip(int32_t value) {
  if (iWA <= 0) return;
  if (value > 1 || value < -1) FFetchReadCount = -1;
  if (value > 0) FFirstCrack = false;
  if (value < 0) FLastCrack = false;
  if (!FSpeedMode) {
    MoveBy(value);
    return;
  }
  eng_Select(iWA);
  eng_Skip(value);
}

bool TVantorTable::Seek(const std::string& value) {
  if (iWA <= 0) RaiseTableError("Cannot perform this operation on a closed table");
  if (FIndexName.empty()) RaiseTableError("This operation requires an active index order");
  BeforeMove();
  AreaRestore restore(*this);
  FFetchReadCount = -1;
  eng_Select(iWA);
  const bool found = eng_Seek(value.c_str()) != 0;
  eng_RecNo();
  if (!found) {
    eng_GoBottom();
    FLastCrack = true;
  }
  setRecordInfo(ActiveBuffer(), FRecNo, found ? TBookmarkFlag::bfCurrent : TBookmarkFlag::bfEOF);
  Resync({});
  AfterMove();
  return found;
}

bool TVantorTable::SeekBin(const std::string& value, int iLength) {
  if (iWA == 0) RaiseTableError("Cannot perform this operation on a closed table");
  if (FIndexName.empty()) RaiseTableError("This operation requires an active index order");
  if (iWA < 0) return false;
  BeforeMove();
  AreaRestore restore(*this);
  FFetchReadCount = -1;
  eng_Select(iWA);
  const int16_t length = int16_t(std::min<int>(iLength, int(value.size())));
  const bool found = eng_SeekBin(value.data(), length) != 0;
  if (!found) eng_GoBottom();
  if (!FSpeedMode) setRecordInfo(ActiveBuffer(), eng_RecNo(), found ? TBookmarkFlag::bfCurrent : TBookmarkFlag::bfEOF);
  Resync({});
  AfterMove();
  return found;
}

bool TVantorTable::SyncEngineCursor() {
  if (iWA <= 0) return false;
  eng_Select(iWA);
  if (!FSpeedMode && State() != vcl::TDataSetState::dsCalcFields) {
    if (FServerCursorAway) CursorPosChanged();
    UpdateCursorPos();
  }
  return true;
}

void TVantorTable::SetFetchCount(int32_t value) {
  if (iWA > 0) throw EVantorError("Cannot perform this operation on an open table");
  if (value == FFetchCount) return;
  FreeFetchBuffers();
  FFetchCount = value < 1 ? 1 : value;
}

void TVantorTable::SetSpeedMode(bool value) {
  FSpeedMode = value;
  if (iWA <= 0 || !Active()) return;
  if (value) {
    UpdateCursorPos();
    return;
  }
  // Select first: the engine's current area may be another table's.
  eng_Select(iWA);
  const int32_t recNo = eng_RecNo();
  if (ActiveBuffer() != nullptr) std::memcpy(ActiveBuffer() + FRecInfoOfs, &recNo, 4);
  Resync({});
}

}  // namespace vantor
