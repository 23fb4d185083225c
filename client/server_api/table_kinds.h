// How a table is reached and what it is: the access method, the driver type
// and the commit level. The table component and the server connection both
// speak them (their ordinals travel in the connection's request fields).
#pragma once

#include <cstdint>
#include <filesystem>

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

// The first byte of a table file (its version). Throws os::OsError when the
// file cannot be opened or read.
uint8_t TableVersionOf(const std::filesystem::path& table);

// What a table file's first byte and the files beside it tell together:
// the one answer the table component, the flat interface and the stand-in
// server give, so that the type any of them reports is the one whose
// driver opens the table with its own index.
struct TableFiles {
  TableFileKind kind;
  // The memo file the first byte calls for is not beside the table (a
  // Visual FoxPro table, 0x30, need have none).
  bool memoMissing = false;
};

// A table whose first byte names a memo file is of that memo file's type.
// One without memo fields (0x03, 0x06) is read alike by both drivers, and
// only its index tells whose it is: an NZR index beside it makes it the
// NZR driver's (type 4 with a DBT file beside it, else 3), whose tags the
// FoxPro driver would neither open nor keep; any other is of no type
// (ttZRNONE), which opens as FoxPro with its CDX file, if any. Files beside
// the table are found in any case. Throws os::OsError when the folder
// cannot be listed where a file may lie under another case.
TableFiles TableFilesOf(const std::filesystem::path& table, uint8_t version);

}  // namespace vantor
