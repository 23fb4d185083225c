// What a table holds as the step-failing test sees it: its records (with
// their memos and deletion marks), its tags with the records each walks, a
// copy it made, the names in its folder, and whether the open reported
// anything. Two states are the same table when records, tags, copy and
// names agree; whether each tag walks its records in key order is judged
// on its own, from the records and the tag's key.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace mxe7_test {

struct StateRow {
  int32_t id = 0;
  std::string name, note;
  bool deleted = false;
  bool operator==(const StateRow&) const = default;
  // A blank record another user's append stands behind: a taken-back
  // append may mark it deleted.
  bool blank() const { return id == 0 && name.empty() && note.empty(); }
};

struct StateTag {
  std::string name, key, condition;
  bool descending = false;
  std::vector<int32_t> walk;
};

struct TableState {
  bool opened = false;
  bool reported = false;  // the open reported something (or failed)
  std::string firstReport;
  std::vector<StateRow> rows;
  std::vector<StateTag> tags;
  std::string copy;                // what the copy holds ("" where the operation makes none)
  std::vector<std::string> names;  // the names in the table's folder

  // Same records, tags and copy; `names` too unless `ignoreNames` (a
  // killed process leaves its temporary files).
  bool sameAs(const TableState& other, bool ignoreNames) const;
  // The same records in any order, leaving out blank ones: an append whose
  // commit failed behind another user's, or whose take-back the disk or the
  // header lock refused, stays blank (and deleted where it could be
  // marked), and its retry appends anew.
  bool sameRecordsAs(const TableState& other) const;
  // The first tag that does not walk its records in key order, "" when
  // every tag does (a blank deleted record a failed append gave up may be
  // missing from it).
  std::string misorderedTag() const;
  std::string describe() const;
};

// The rows of the current area.
std::vector<StateRow> readRows();

// The engine's reports as a test's fixture collects them.
struct ReportsSeen {
  std::function<void()> clear;
  std::function<std::vector<Report>()> since;
};

// Opens `table` (`mode`, `type`), reads it and closes it; `copy` is read as
// a table when it ends in .dbf, else as a text, when it exists.
// `password`: set once the table is open, where it is protected.
TableState readTableState(const std::filesystem::path& table, int16_t type, int16_t mode,
                          const std::filesystem::path& copy, const ReportsSeen& reports,
                          const char* password = nullptr);

// The table's records as dbfread gives them, and as the engine gave them
// in the same form: "L|" (live) or "D|" (deleted) with ID|NAME|NOTE a line,
// live records first. `withNotes` false where dbfread cannot read the memo file.
std::string oracleLines(const std::vector<StateRow>& rows, bool withNotes);
// Runs dbfread over each table and returns its lines, one block a table,
// "== <table>" before each.
std::string dbfreadLines(const std::vector<std::filesystem::path>& tables, bool withNotes);

}  // namespace mxe7_test
