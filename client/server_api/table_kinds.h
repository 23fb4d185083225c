// How a table is reached and what it is: the access method, the driver type
// and the commit level. The table component and the server connection both
// speak them (their ordinals travel in the connection's request fields).
#pragma once

#include <cstdint>

namespace vantor {

// Local: the core engine in this process. Server: a database server
// through a connection.
enum class TAccessMethod : uint8_t { amLocal, amServer };

// The driver type of a table (0 opens as FoxPro).
enum class TVantorTableType : uint8_t { ttZRNONE, ttZRNTX, ttZRFOX, ttZRNZR, ttZRNZR_DBT };

enum class TVantorCommitLevel : uint8_t { clFull, clNormal, clNone };

}  // namespace vantor
