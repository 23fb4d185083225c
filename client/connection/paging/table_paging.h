// Opening a table on the server and paging through its records: one request
// opens a table and answers everything a dataset needs to start (work area,
// counts, record size, index definitions); vn_Select makes a work area
// current and sends nothing when it already is; vn_MultiTraverseTable
// fetches a block of records into the dataset's fetch list. Every answer is
// checked against its layout: a record shorter than the record size, a count
// the answer does not hold or a fetch list too short for it is a failure.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/vn_common.h"
#include "requests/engine_requests.h"

namespace vantor {

// One index definition of a table opened on the server.
struct ServerIndexDef {
  enum Option : uint8_t {
    ixPrimary = 1,
    ixUnique = 2,
    ixDescending = 4,
    ixCaseInsensitive = 8,
    ixExpression = 16,
    ixNonMaintained = 32,
  };
  std::string Name, Fields, Source, Expression;
  uint8_t Options = 0;
};

// The dataset's block-fetch record: the answer fills one per record.
struct FetchList {
  TGetResult GetResult = grOK;
  int32_t RecNum = 0;
  int32_t RecOrdinal = 0;
  uint8_t* Data = nullptr;  // a buffer of the record size, owned by the dataset
  FetchList* Next = nullptr;
};

class TVantorTablePaging : public TVantorEngineRequests {
 public:
  // Opens a table and fills the counts, the encryption flag, the index order
  // and the index definitions from one answer. Returns the work area (also
  // remembered as current), 0 when the request fails. A server error comes
  // back in iError/sError, and the definitions are then not read.
  // FIndexCondition is not sent.
  int16_t vn_QuickUse(const std::string& sDataBaseName, const std::string& sFileName, int16_t iOpenMode,
                      int16_t iRdeType, int32_t& FRowCount, int32_t& FFieldCount, int32_t& FRecordSize,
                      int16_t& FIsEncrypted, std::string& FPassword, int16_t FTurboRead,
                      const std::string& FIndexName, int32_t FEpoch, int32_t FDateFormat,
                      int32_t FMemoBlockSize, int16_t FDeleted, int16_t FCentury, int16_t FSoftSeek,
                      int16_t FExact, int16_t FTranslate, int16_t FApplyEnvSettings,
                      const std::string& FIndexCondition, int32_t FCommitLevel, int32_t& FIndexOrd,
                      std::vector<ServerIndexDef>& FIndexDefs, int32_t& iError, std::string& sError);
  int16_t vn_UseEx(const char* cpDataBaseName, const char* cpFileName, int16_t iOpenMode, int16_t iRdeType,
                   uint32_t uiMode);
  int16_t vn_Use(const char* cpDataBaseName, const char* cpFileName, int16_t iOpenMode, int16_t iRdeType);
  // Makes `uiBaseArea` current on the server (no request when it is);
  // returns the area that was current before, 0 after a failure.
  int32_t vn_Select(int32_t uiBaseArea);

  // Fetches up to FetchCount records from LastRecNo in the direction of
  // GetMode into the entries of FFetchRecs (one per record, in order; each
  // entry's Data must hold iRecSize bytes, as must LSDERecordBuffer).
  // ReadCount receives the number of records answered. Returns the fetch
  // result of the last record (grOK for none, and after a failure).
  TGetResult vn_MultiTraverseTable(int32_t& ReadCount, int16_t FirstCrack, int16_t LastCrack,
                                   int32_t FEOFAction, TGetMode GetMode, TGetMode LastGetMode,
                                   uint8_t* LSDERecordBuffer, int32_t iRecSize, int32_t FetchCount,
                                   int32_t LastRecNo, std::vector<FetchList*>& FFetchRecs);
  // One record into LSDERecordBuffer (iRecSize bytes) and its number into RecNo.
  TGetResult vn_TraverseTable(int16_t FirstCrack, int16_t LastCrack, int32_t FEOFAction, TGetMode GetMode,
                              int32_t& RecNo, uint8_t* LSDERecordBuffer, int32_t iRecSize, int32_t FetchCount);

  const char* vn_GetPage(int32_t Count);
  // Record streams, handed over unparsed; nullptr when no answer came.
  MemoryStream* vn_GoRecord(int32_t lRecNum);
  MemoryStream* vn_GoGetRecord();
  MemoryStream* vn_GoBofRecord();
  MemoryStream* vn_GoEofRecord();
  MemoryStream* vn_GoBottomRecord();
  MemoryStream* vn_GoTopRecord();
  int32_t vn_GoSkip(int32_t lRecNum, int32_t OffSet);
  int32_t vn_GoToRow(int32_t RowNo);
  int32_t vn_GetRowNo();

 private:
  MemoryStream* recordStream(const char* name, const char* code, const std::string& payload);
  int32_t streamNumber(const char* name, const char* code);
};

}  // namespace vantor
