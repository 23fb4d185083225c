// The small types of the table component (beside the access methods, table
// types and commit levels it shares with the connection): end-of-file
// actions, counting modes, the engine's date formats, the table's exception
// class and the per-field record layout.
#pragma once

#include <cstdint>

#include "server_api/table_kinds.h"
#include "vcl/exceptions.h"

namespace vantor {

// What reading the current record at end of file does: eaEOF reads the
// end-of-file position as a record, eaMoveLast goes to the last record.
enum class TEOFAction : uint8_t { eaEOF, eaMoveLast };

// Which count RecordCount gives: every record, the records the query lets
// through, or the raw record count.
enum class TSequencedCount : uint8_t { scAllCount, scFilterOnlyCount, scRawCount };

enum class TVantorRangeSet : uint8_t { rsNone, rsStart, rsEnd };

// The engine's date formats, by their engine codes.
enum class TVantorDateFrmt : uint8_t {
  dfAmerican,
  dfAnsi,
  dfBritish,
  dfFrench,
  dfGerman,
  dfItalian,
  dfSpanish,
  dfWinDefault
};

// Every failure the table reports itself.
class EVantorError : public vcl::Exception {
 public:
  using vcl::Exception::Exception;
};

// The engine's report that a tag may not hold the table's records, or
// that an index file's tags could not be read.
inline constexpr int32_t kIndexDamaged = 800;

// One engine field: where it stands in the engine record image (byte 0 is
// the deletion mark) and where its slot is in a dataset record buffer.
struct TFieldInfo {
  int32_t MXEOffset = 0;
  int32_t NativeOffset = 0;
  int32_t Width = 0;
  int32_t Decimals = 0;
  int32_t BlobIndex = -1;  // the entry in the blob cache, for blob and memo fields
};

}  // namespace vantor
