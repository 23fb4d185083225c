/*
 * Reads a table's whole state through the engine: the file names in its folder, whether it opens
 * and what it first reports, every record, each tag's definition and walk, and the file copied
 * beside it. readTableState fills a TableState using readRows, and the private helpers keyOf and
 * admits let misorderedTag work out the order each tag's walk should have. sameAs and
 * sameRecordsAs compare two states, and describe prints one for a failure message. oracleLines and
 * dbfreadLines write records in the same "L|id|name|note" line form, so the engine's reading can
 * be set against the one from Python's dbfread.
 */
#include "step_failure_state.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <tuple>

#include "engine_fixture.h"
#include "zr_api.h"

namespace mxe7_test {
namespace {

// Names are padded with blanks to this width. A longer name is kept whole, so "AB" becomes "AB"
// plus ten blanks.
constexpr size_t kNameWidth = 12;

std::string trimmed(std::string text) {
  // For an all-blank text, find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole text
  // is erased and the result is empty.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// A key or condition as the test compares it: upper case, without blanks,
// quotes alike.
std::string normalised(const std::string& expression) {
  std::string out;
  for (char c : expression) {
    if (c == ' ') continue;
    // Double quotes become single ones, so `name >= "m"` and `NAME>='M'` both normalise to
    // `NAME>='M'`.
    out += c == '"' ? '\'' : char(std::toupper(static_cast<unsigned char>(c)));
  }
  return out;
}

std::string padded(const std::string& name) { return name + std::string(kNameWidth - std::min(kNameWidth, name.size()), ' '); }

// The key of a record under one of the keys the test's tags use; an empty
// result for a key the test does not know.
bool keyOf(const std::string& key, const StateRow& row, std::string& out) {
  char id[32];
  if (key == "ID") {
    // Zero padding to 20 digits makes string order follow numeric order. For example, id 7 gives
    // "00000000001000000007".
    std::snprintf(id, sizeof id, "%020d", row.id + 1'000'000'000);  // ids are positive or 0
    out = id;
  } else if (key == "NAME") {
    out = padded(row.name);
  } else if (key == "NAME+STR(ID,8)") {
    // Like STR(ID,8), the id is right-aligned in eight places, so id 42 gives six blanks followed
    // by "42".
    std::snprintf(id, sizeof id, "%8d", row.id);
    out = padded(row.name) + id;
  } else if (key == "LEFT(NOTE,12)") {
    // The first 12 characters of the note are used, and a shorter note is filled out with blanks.
    out = (row.note + std::string(12, ' ')).substr(0, 12);  // a memo reads padded with blanks
  } else {
    return false;
  }
  return true;
}

bool admits(const std::string& condition, const StateRow& row) {
  if (condition.empty()) return true;
  // Both sides are padded to the name width, so the comparison is as between blank-filled fields.
  if (condition == "NAME>='M'") return padded(row.name) >= padded("M");
  return true;  // unknown: every record, and the walk will say
}

std::string dumpFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  // A file that cannot be opened inserts nothing, and the result is an empty string.
  out << in.rdbuf();
  return out.str();
}

}  // namespace

// Visits every physical record from 1 to the count, deleted ones included, in record-number order.
// A table without a NOTE field leaves every note empty, and a "<null>" memo is also read as empty.
std::vector<StateRow> readRows() {
  std::vector<StateRow> rows;
  const int32_t count = zr_RecCount();
  for (int32_t r = 1; r <= count; ++r) {
    zr_Go(r);
    StateRow row;
    row.id = int32_t(zr_GetLong("ID"));
    row.name = trimmed(zr_GetString("NAME"));
    if (zr_FieldNum("NOTE") > 0) {
      row.note = memo("NOTE");
      if (row.note == "<null>") row.note.clear();
    }
    row.deleted = zr_Deleted() != 0;
    rows.push_back(row);
  }
  return rows;
}

TableState readTableState(const std::filesystem::path& table, int16_t type, int16_t mode,
                          const std::filesystem::path& copy, const ReportsSeen& reports, const char* password) {
  TableState state;
  // The folder is listed before the open, so any file the open itself creates is not part of
  // names.
  for (const auto& entry : std::filesystem::directory_iterator(table.parent_path()))
    state.names.push_back(entry.path().filename().string());
  std::sort(state.names.begin(), state.names.end());
  // The reports are cleared first, so since() returns only what this open and the tag walks
  // report.
  reports.clear();
  const int16_t area = zr_UseEx(table.c_str(), "STATE", mode, type, ZR_COMMIT_NORMAL);
  state.opened = area > 0;
  const std::vector<Report> seen = reports.since();
  if (!seen.empty()) {
    state.reported = true;
    state.firstReport = std::to_string(seen.front().code) + " " + seen.front().text;
  }
  // A table that does not open counts as reported even when no report came, and its rows and tags
  // stay empty.
  if (!state.opened) {
    state.reported = true;
    return state;
  }
  if (password) zr_SetPassword(password);
  state.rows = readRows();
  const int16_t count = zr_TagCount();
  // At least one cell is allocated, so the buffer handed to zr_TagInfo is never empty when the
  // table has no tags.
  std::vector<ZR_TAGINFO> cells(size_t(std::max<int16_t>(count, 1)));
  ZR_TAGSINFO info{int32_t(cells.size()), cells.data()};
  if (count > 0 && zr_TagInfo(&info) != 0) {
    for (int16_t i = 0; i < count; ++i) {
      StateTag tag;
      tag.name = cells[size_t(i)].name ? cells[size_t(i)].name : "";
      tag.key = normalised(cells[size_t(i)].keyExpression ? cells[size_t(i)].keyExpression : "");
      tag.condition = normalised(cells[size_t(i)].condition ? cells[size_t(i)].condition : "");
      tag.descending = cells[size_t(i)].descending != 0;
      state.tags.push_back(tag);
    }
    for (StateTag& tag : state.tags) tag.walk = walkTag(tag.name.c_str());
    // A walk refused for the index lock a failed writer keeps read nothing
    // wrong: it counts as a report, not as a tag out of order.
    for (const Report& r : reports.since())
      if (r.code == 1700 && !state.reported) {
        // Only a 1700 report is taken here, and only when the open reported nothing, so
        // firstReport keeps the earliest report.
        state.reported = true;
        state.firstReport = std::to_string(r.code) + " " + r.text;
      }
  }
  // Tags are sorted by name so that sameAs pairs them by name, whatever order the engine lists
  // them in.
  std::sort(state.tags.begin(), state.tags.end(), [](const StateTag& a, const StateTag& b) { return a.name < b.name; });
  zr_Close();
  if (!copy.empty() && std::filesystem::exists(copy)) {
    // A .dbf copy is compared by its records, notes included, and any other copy by its raw bytes.
    // A copy that does not exist leaves copy empty.
    if (copy.extension() == ".dbf") {
      if (zr_UseEx(copy.c_str(), "COPY", ZR_OPEN_EXCLUSIVE, type, ZR_COMMIT_NORMAL) > 0) {
        state.copy = "table:\n" + oracleLines(readRows(), true);
        zr_Close();
      } else {
        state.copy = "table that does not open";
      }
    } else {
      state.copy = "text:\n" + dumpFile(copy);
    }
  }
  return state;
}

bool TableState::sameAs(const TableState& other, bool ignoreNames) const {
  // The open's report and the tags' walks are not compared, only each tag's name, key, condition
  // and direction.
  if (opened != other.opened || copy != other.copy || tags.size() != other.tags.size()) return false;
  if (!ignoreNames && names != other.names) return false;
  for (size_t i = 0; i < tags.size(); ++i)
    if (tags[i].name != other.tags[i].name || tags[i].key != other.tags[i].key ||
        tags[i].condition != other.tags[i].condition || tags[i].descending != other.tags[i].descending)
      return false;
  // Rows are compared by position, so the same records in a different physical order do not match.
  if (rows.size() != other.rows.size()) return false;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i] == other.rows[i]) continue;
    // A blank append another user appended behind may have been taken
    // back (marked deleted) by a failed commit.
    if (rows[i].blank() && other.rows[i].blank()) continue;
    return false;
  }
  return true;
}

// Blank rows are dropped and the rest are sorted, so record order and blank appends do not matter.
// The file names are still compared.
bool TableState::sameRecordsAs(const TableState& other) const {
  const auto kept = [](const std::vector<StateRow>& rows) {
    std::vector<StateRow> out;
    for (const StateRow& row : rows)
      if (!row.blank()) out.push_back(row);
    std::sort(out.begin(), out.end(), [](const StateRow& a, const StateRow& b) {
      return std::tie(a.id, a.name, a.note, a.deleted) < std::tie(b.id, b.name, b.note, b.deleted);
    });
    return out;
  };
  TableState mine = *this, theirs = other;
  mine.rows = kept(rows);
  theirs.rows = kept(other.rows);
  return mine.sameAs(theirs, false);
}

// For each tag, builds the expected walk from the admitted records' keys. The stable sort keeps
// record order among equal keys, and descending reverses the whole list, ties included. With
// records 1 "B", 2 "A", 3 "A" on NAME, the expected walk is 2,3,1, and descending gives 1,3,2.
// Returns the first tag whose walk differs, or "" when every tag matches.
std::string TableState::misorderedTag() const {
  for (const StateTag& tag : tags) {
    std::vector<std::pair<std::string, int32_t>> keyed;
    for (size_t r = 0; r < rows.size(); ++r) {
      std::string key;
      if (!keyOf(tag.key, rows[r], key)) return tag.name + " (unknown key " + tag.key + ")";
      // A record a failed append gave up, blank and deleted, may stand in
      // no tag: its keys found no room (every live record's key is there).
      const bool givenUp = rows[r].blank() && rows[r].deleted;
      // A given-up row that does appear in the walk is checked like any other record.
      if (givenUp && std::find(tag.walk.begin(), tag.walk.end(), int32_t(r + 1)) == tag.walk.end()) continue;
      if (admits(tag.condition, rows[r])) keyed.emplace_back(key, int32_t(r + 1));
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    if (tag.descending) std::reverse(keyed.begin(), keyed.end());
    std::vector<int32_t> expected;
    for (const auto& k : keyed) expected.push_back(k.second);
    if (tag.walk != expected) return tag.name;
  }
  return "";
}

std::string TableState::describe() const {
  std::ostringstream out;
  out << (opened ? "" : "(does not open) ") << (reported ? "(open reported: " + firstReport + ") " : "");
  out << rows.size() << " records:";
  for (size_t i = 0; i < rows.size(); ++i) {
    const StateRow& r = rows[i];
    // Each record prints as number, "*" if deleted, then id/name/note length:first 12 note
    // characters, for example " 3*=42/SMITH/5:hello".
    out << " " << (i + 1) << (r.deleted ? "*" : "") << "=" << r.id << "/" << r.name << "/" << r.note.size() << ":"
        << r.note.substr(0, 12);
  }
  for (const StateTag& t : tags) {
    out << "\n  tag " << t.name << " [" << t.key << (t.descending ? " desc" : "")
        << (t.condition.empty() ? "" : " for " + t.condition) << "]:";
    for (int32_t r : t.walk) out << " " << r;
  }
  if (!copy.empty()) out << "\n  copy " << copy.size() << " bytes: " << copy.substr(0, 80);
  out << "\n  files:";
  for (const std::string& n : names) out << " " << n;
  return out.str();
}

// Live rows come first and deleted rows after, each group in input order, matching the dbfread
// script, which prints a table's records and then its deleted ones.
std::string oracleLines(const std::vector<StateRow>& rows, bool withNotes) {
  std::string live, deleted;
  for (const StateRow& r : rows) {
    std::string& to = r.deleted ? deleted : live;
    to += std::string(r.deleted ? "D|" : "L|") + std::to_string(r.id) + "|" + r.name + "|" +
          (withNotes ? r.note : std::string()) + "\n";
  }
  return live + deleted;
}

std::string dbfreadLines(const std::vector<std::filesystem::path>& tables, bool withNotes) {
  // The script prints "== " and the name before each table. Without notes, a parser that returns
  // None for memo fields keeps memo files from being read at all, and names are right-trimmed as
  // trimmed does.
  const std::string script = std::string(
      "import sys\n"
      "from dbfread import DBF\n"
      "from dbfread.field_parser import FieldParser\n"
      "class NoMemo(FieldParser):\n"
      "    def parseM(self, field, data):\n"
      "        return None\n"
      "for name in sys.argv[1:]:\n"
      "    print('== ' + name)\n"
      "    t = DBF(name, encoding='cp1252', ignore_missing_memofile=True, char_decode_errors='replace',\n"
      "            parserclass=FieldParser if ") + (withNotes ? "True" : "False") + std::string(" else NoMemo)\n"
      "    for kind, recs in (('L', t), ('D', t.deleted)):\n"
      "        for r in recs:\n"
      "            note = (r['NOTE'] or '') if ") + (withNotes ? "True" : "False") + " else ''\n"
      "            if isinstance(note, bytes): note = note.decode('cp1252')\n"
      "            print('%s|%d|%s|%s' % (kind, int(r['ID'] or 0), (r['NAME'] or '').rstrip(), note))\n";
  // The script is written one folder above the first table's folder, so it does not join the file
  // names readTableState lists there.
  const std::filesystem::path file = tables.front().parent_path().parent_path() / "print_tables.py";
  { std::ofstream(file) << script; }
  std::string command = "/usr/bin/python3 " + file.string();
  for (const auto& t : tables) command += " " + t.string();
  // Standard error is merged into the result, so a Python failure shows up in the compared text.
  return runCommand(command + " 2>&1");
}

}  // namespace mxe7_test
