// Enumerations of the connection's requests: where a statement runs, a
// table's driver type and commit level (shared with the table component,
// their ordinals travel in the request fields), and the status of a server's
// progress report.
#pragma once

#include <cstdint>

#include "server_api/table_kinds.h"

namespace vantor {

// Callers of the connection's SQL requests name the three kinds here too.
namespace vncommon {
using vantor::TAccessMethod;
using vantor::TVantorCommitLevel;
using vantor::TVantorTableType;
}  // namespace vncommon

enum TxProgressStatus : uint8_t { psXStart, psXProgress, psXEnd };

}  // namespace vantor
