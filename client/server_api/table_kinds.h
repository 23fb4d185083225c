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

// What a table file's first byte tells: the driver type that serves it here
// and the memo file beside it (none named: no memo extension). A table with
// DBT memos (0x83, 0x86) is the NZR driver's, type 4: type 1 (NTX) has no
// driver, and a type that none serves would fail the next open.
struct TableFileKind {
  TVantorTableType type = TVantorTableType::ttZRNONE;
  const char* memoExtension = nullptr;
};

inline TableFileKind TableFileKindOf(uint8_t version) {
  switch (version) {
    case 0x83:
    case 0x86: return {TVantorTableType::ttZRNZR_DBT, ".DBT"};
    case 0x30:
    case 0xF5:
    case 0xF6: return {TVantorTableType::ttZRFOX, ".FPT"};
    case 0xE5:
    case 0xE6: return {TVantorTableType::ttZRNZR, ".ZMT"};
    default: return {};
  }
}

}  // namespace vantor
