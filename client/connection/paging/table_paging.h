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

#include "requests/engine_requests.h"
#include "server_api/server_connection.h"
#include "vcl/dataset.h"
#include "vcl/field_defs.h"

namespace vantor {

class TVantorTablePaging : public TVantorEngineRequests {
 public:
  // Opens a table and fills the counts, the encryption flag, the index order
  // and the index definitions from one answer. Returns the work area (also
  // remembered as current), 0 when the request fails. A server error comes
  // back in iError/sError, and the definitions are then not read.
  // FIndexCondition is not sent.
  int16_t vn_QuickUse(const char* sDataBaseName, const char* sFileName, int16_t iOpenMode, int16_t iRdeType,
                      int32_t& FRowCount, int32_t& FFieldCount, int32_t& FRecordSize, int16_t& FIsEncrypted,
                      const std::string& FPassword, bool FTurboRead, const char* FIndexName, int32_t FEpoch,
                      int32_t FDateFormat, int32_t FMemoBlockSize, bool FDeleted, bool FCentury, bool FSoftSeek,
                      bool FExact, bool FTranslate, bool FApplyEnvSettings, const char* FIndexCondition,
                      int32_t FCommitLevel, int32_t& FIndexOrd, vcl::TIndexDefs& FIndexDefs, int32_t& iError,
                      std::string& sError) override;
  int16_t vn_UseEx(const char* cpDataBaseName, const char* cpFileName, int16_t iOpenMode, int16_t iRdeType,
                   uint32_t uiMode) override;
  int16_t vn_Use(const char* cpDataBaseName, const char* cpFileName, int16_t iOpenMode, int16_t iRdeType);
  // Makes `uiBaseArea` current on the server (no request when it is);
  // returns the area that was current before, 0 after a failure.
  int32_t vn_Select(int32_t uiBaseArea) override;

  // Fetches up to FetchCount records from LastRecNo in the direction of
  // GetMode into the first entries of FFetchRecs (one per record, in order;
  // each entry's Data must hold iRecSize bytes, as must LMXERecordBuffer).
  // ReadCount receives the number of records answered. Returns the fetch
  // result of the last record (0, ok, for none and after a failure).
  int32_t vn_MultiTraverseTable(int32_t& ReadCount, bool FirstCrack, bool LastCrack, int32_t FEOFAction,
                                vcl::TGetMode GetMode, vcl::TGetMode LastGetMode, uint8_t* LMXERecordBuffer,
                                int32_t iRecSize, int32_t FetchCount, int32_t LastRecNo,
                                std::vector<FetchList>& FFetchRecs) override;
  // One record into LSDERecordBuffer (iRecSize bytes) and its number into RecNo.
  vcl::TGetResult vn_TraverseTable(bool FirstCrack, bool LastCrack, int32_t FEOFAction, vcl::TGetMode GetMode,
                                   int32_t& RecNo, uint8_t* LSDERecordBuffer, int32_t iRecSize, int32_t FetchCount);

  const char* vn_GetPage(int32_t Count);
  // Record streams, handed over unparsed; nullptr when no answer came.
  vcl::TMemoryStream* vn_GoRecord(int32_t lRecNum);
  vcl::TMemoryStream* vn_GoGetRecord();
  vcl::TMemoryStream* vn_GoBofRecord();
  vcl::TMemoryStream* vn_GoEofRecord();
  vcl::TMemoryStream* vn_GoBottomRecord();
  vcl::TMemoryStream* vn_GoTopRecord();
  int32_t vn_GoSkip(int32_t lRecNum, int32_t OffSet);
  int32_t vn_GoToRow(int32_t RowNo);
  int32_t vn_GetRowNo();

 private:
  vcl::TMemoryStream* recordStream(const char* name, const char* code, const std::string& payload);
  int32_t streamNumber(const char* name, const char* code);
};

}  // namespace vantor
