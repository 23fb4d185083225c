// Enumerations of the connection's requests: where a statement runs, a
// table's driver type and commit level, date formats (their ordinals travel
// in the request fields), and the status of a server's progress report.
//
// The access method, table type and commit level are kept in a namespace of
// their own here: the table component has its own definitions of these
// names, in a layer above this one.
#pragma once

#include <cstdint>

namespace vantor {

namespace vncommon {
enum class TAccessMethod : uint8_t { amLocal, amServer };
enum class TVantorTableType : uint8_t { ttZRNONE, ttZRNTX, ttZRFOX, ttZRNZR, ttZRNZR_DBT };
enum class TVantorCommitLevel : uint8_t { clFull, clNormal, clNone };
}  // namespace vncommon

enum TxProgressStatus : uint8_t { psXStart, psXProgress, psXEnd };

}  // namespace vantor
