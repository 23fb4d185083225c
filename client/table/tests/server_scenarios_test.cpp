// One table of scenarios, each run once on a local table and once on a
// server table over the same data: every table operation with a server path
// (moves and the edits and deletes after them, queries and filters, index
// files and orders, positions, ranges and scopes, pack and zap, copies,
// appends, new tables and structure copies, encryption, the table type and
// deleting the table). What each run observes must be equal, and so must
// the files it leaves behind; where the server path has to differ, the
// scenario says how and why.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/mxe_engine.h"
#include "server_fixture.h"

namespace vantor_test {
namespace {

using namespace vantor;
using vcl::TLocateOption;
using vcl::Variant;

namespace fs = std::filesystem;

// What a scenario gets of its side: the table it works on (not opened yet,
// people.dbf with its tags), another table of the same side by file name,
// and the side's folder for the files an operation makes.
struct Side {
  // The table component, created but not opened, so each scenario picks its own open mode, such as
  // exclusive for index creation, pack or encryption.
  TVantorTable& table;
  // This returns another component on the same side: local tables for the local run, server tables
  // for the served run. It lets scenarios open files they made themselves.
  std::function<TVantorTable&(const std::string&)> other;
  // New files go under this folder, so the server writes its own copy into its own folder and the
  // result can then be compared with the local one.
  std::string folder;  // ends with '/'
};

// Runs one step; an exception becomes its text, so a step that fails on one
// side shows as a difference rather than ending the scenario.
void step(Transcript& t, const std::string& label, const std::function<std::string()>& body) {
  // Exceptions are caught per step. A step that throws on only one side yields a "raised" line at
  // the same index as the other side's result.
  try {
    t.push_back(label + " " + body());
  } catch (const std::exception& e) {
    t.push_back(label + " raised " + e.what());
  }
}

// The raw record buffer, including the leading deletion mark, is returned as bytes so both sides
// can be compared byte for byte.
std::string image(TVantorTable& table) {
  std::vector<uint8_t> record(size_t(table.RecSize()));
  table.VantorGetRecord(record);
  return std::string(record.begin(), record.end());
}

// --- The scenarios

Transcript navigation(Side& s) {
  TVantorTable& table = s.table;
  table.Open();
  Transcript t;
  // RecCount and Count are printed side by side, so any difference between them must also match
  // across the two runs.
  step(t, "count", [&] { return std::to_string(table.RecCount()) + " " + std::to_string(table.Count()); });
  table.First();
  step(t, "first", [&] { return at(table) + " ordinal " + std::to_string(table.OrderRecNo()) + " " + image(table); });
  table.MoveBy(2);
  step(t, "moved 2", [&] { return at(table) + " ordinal " + std::to_string(table.OrderRecNo()) + " " + image(table); });
  table.Last();
  step(t, "last", [&] { return at(table) + " ordinal " + std::to_string(table.OrderRecNo()); });
  table.Prior();
  step(t, "prior", [&] { return at(table) + " " + image(table); });
  table.Go(2);
  step(t, "go 2", [&] { return at(table) + " bof " + std::to_string(table.Bof()); });
  table.GoBottom();
  step(t, "bottom", [&] { return at(table) + " eof " + std::to_string(table.VantorEOF()); });
  table.GoTop();
  table.Skip(3);
  step(t, "top, skip 3", [&] { return at(table) + " " + std::to_string(table.OrderRecNo()); });
  table.SetIndexName("NAME");
  step(t, "by name", [&] { return names(table); });
  table.First();
  step(t, "first by name", [&] { return at(table) + " ordinal " + std::to_string(table.OrderRecNo()); });
  table.Last();
  step(t, "last by name", [&] { return at(table) + " ordinal " + std::to_string(table.OrderRecNo()); });
  // The locate starts from First under the NAME order. The next match then follows whatever order
  // is active.
  step(t, "locate AGE>30", [&] {
    table.First();
    const int32_t found = table.VantorLocate("AGE>30", false, false);
    return std::to_string(found) + " next " + std::to_string(table.VantorLocateNext());
  });
  // EMIL is given in upper case because the NAME tag's key is UPPER(NAME).
  step(t, "seek EMIL", [&] { return std::to_string(table.Seek("EMIL")) + " " + at(table) + " found " +
                                    std::to_string(table.Found()); });
  // Every typed reader is applied to the record the seek left current, so the server must read
  // from the shown record.
  step(t, "field reads", [&] {
    return table.GetString("NAME") + "|" + table.GetTrimString("NAME") + "|" + std::to_string(table.GetLong("AGE")) +
           "|" + std::to_string(table.GetDouble("PRICE")) + "|" + table.GetDateString("BORN") + "|" +
           std::to_string(table.GetDateJulian("BORN")) + "|" + std::to_string(table.GetLogical("ACTIVE")) + "|" +
           std::to_string(table.Empty("AGE"));
  });
  step(t, "structure", [&] {
    std::string out;
    // Field numbers here start at 1, unlike Fields(i) in the dataset's own API.
    for (int16_t i = 1; i <= table.VantorFieldCount(); ++i) {
      const std::string name = table.FieldName(i);
      out += name + " " + table.FieldType(name) + " " + std::to_string(table.FieldWidth(name)) + " " +
             std::to_string(table.FieldDecimals(name)) + " " + std::to_string(table.FieldNum(name)) + " " +
             std::to_string(table.FieldOffset(name)) + ",";
    }
    return out + " size " + std::to_string(table.RecSize());
  });
  return t;
}

// Every kind of move a user makes, each to a record of its own choosing.
using Moves = std::vector<std::pair<std::string, std::function<void()>>>;

// Every lambda captures table by reference, so the returned list must not outlive the component.
// Several moves set an index order, and that order stays in force for whatever runs after them.
Moves everyMove(TVantorTable& table) {
  return {
      {"first", [&] { table.First(); }},
      {"last", [&] { table.Last(); }},
      {"next after first", [&] { table.First(); table.Next(); }},
      {"prior after last", [&] { table.Last(); table.Prior(); }},
      {"go 3", [&] { table.Go(3); }},
      {"move by 2", [&] { table.First(); table.MoveBy(2); }},
      {"locate", [&] { table.SetIndexName(""); table.Locate("NAME", Variant("Carol"), {}); }},
      {"seek", [&] { table.SetIndexName("NAME"); table.Seek("EMIL"); }},
      {"find key", [&] { table.SetIndexName("AGE"); table.FindKey(Variant(60)); }},
  };
}

// Each kind of move, then the operation on the record it reached.
Transcript deleteAfterMoves(Side& s) {
  TVantorTable& table = s.table;
  table.Open();
  Transcript t;
  for (const auto& [label, move] : everyMove(table)) {
    step(t, "delete after " + label, [&] {
      move();
      const std::string before = at(table);
      // Delete acts on the record the move reached. The marks string then shows which record was
      // hit.
      table.Delete();
      // The order is cleared so that Go(r) over 1 to RecCount reads the marks in record-number
      // order, whatever tag the move set.
      table.SetIndexName("");
      std::string deleted;
      for (int32_t r = 1; r <= table.RecCount(); ++r) {
        table.Go(r);
        deleted += table.Deleted() ? "x" : ".";
      }
      table.Go(1);
      // Every record is recalled so the next move starts from a table with no deletion marks, and
      // each step's marks show only its own delete.
      for (int32_t r = 1; r <= table.RecCount(); ++r) {
        table.Go(r);
        table.Recall();
      }
      return before + " marks " + deleted;
    });
  }
  return t;
}

Transcript editAfterMoves(Side& s) {
  TVantorTable& table = s.table;
  table.Open();
  Transcript t;
  // Each edit writes a distinct age. For example, "first" writes 70, "last" writes 71, and so on
  // up to "find key", which writes 78. The moves' records can therefore be told apart in the final
  // file.
  int age = 70;
  for (const auto& [label, move] : everyMove(table)) {
    step(t, "edit after " + label, [&] {
      move();
      table.Edit();
      table.FieldByName("AGE").SetAsInteger(age++);
      table.Post();
      return at(table);
    });
  }
  // In speed mode, the Replace goes through Commit before the name is read back. Speed mode is
  // switched off again before the next step.
  step(t, "replace in speed mode", [&] {
    table.SetSpeedMode(true);
    table.Go(5);
    table.Replace("NAME", std::string("Emma"));
    table.Commit();
    const std::string name = table.GetTrimString("NAME");
    table.SetSpeedMode(false);
    return name + " " + at(table);
  });
  step(t, "append blank", [&] {
    table.AppendBlank();
    return std::to_string(table.RecCount()) + " " + std::to_string(table.RecNo());
  });
  table.Close();
  return t;
}

Transcript queriesAndFilters(Side& s) {
  TVantorTable& table = s.table;
  table.Open();
  Transcript t;
  // QueryTest runs before Query so both sides report the same result for the same expression
  // before any query is in force.
  step(t, "query test", [&] { return std::to_string(table.QueryTest("AGE>30")); });
  step(t, "query", [&] {
    const int32_t result = table.Query("AGE>30");
    return std::to_string(result) + " rows " + std::to_string(table.QueryRecCount()) + " " +
           std::to_string(table.RecordCount()) + " " + names(table);
  });
  step(t, "query bits", [&] {
    std::string bits;
    // The query bits of records 1 to 5 are read by record number, one digit each.
    for (int32_t r = 1; r <= 5; ++r) bits += table.GetQueryBit(r) ? "1" : "0";
    return bits;
  });
  step(t, "query cleared", [&] { table.Query(""); return names(table); });
  // The filter is set by text and then turned on. The engine's own filter string, DBFilter, is
  // returned so both sides show how the text was passed down.
  step(t, "filter", [&] {
    table.SetFilterText("PRICE=12.5");
    table.SetFiltered(true);
    return names(table) + " db filter " + table.DBFilter();
  });
  step(t, "filter off", [&] {
    table.SetFiltered(false);
    return names(table);
  });
  step(t, "evaluate", [&] {
    // All four evaluators run on record 3, so each one must see the record shown.
    table.Go(3);
    return std::to_string(table.EvalLogical("AGE>30")) + " " + std::to_string(table.EvalNumeric("AGE*2")) + " " +
           table.EvalString("UPPER(NAME)") + " " + std::to_string(table.EvalTest("NAME"));
  });
  // The record image is read right after the locate, so it must be the found record's bytes, not
  // the server's read-ahead position.
  step(t, "locate then get record", [&] {
    table.First();
    const int32_t found = table.VantorLocate("AGE>50", false, false);
    return std::to_string(found) + " " + image(table);
  });
  return t;
}

Transcript indexCreation(Side& s) {
  TVantorTable& table = s.table;
  // Tags are created on an exclusively opened table, and the files they change, people.dbf among
  // them, are compared after the run.
  table.SetExclusive(true);
  table.Open();
  Transcript t;
  step(t, "tag on price", [&] {
    const int16_t order = table.IndexTag("", "PRICE", "PRICE", 0, false, "");
    return std::to_string(order) + " tags " + std::to_string(table.TagCount()) + " " + names(table);
  });
  step(t, "descending tag with condition", [&] {
    const int16_t order = table.IndexTag("", "OLDER", "AGE", 0, true, "AGE>20");
    return std::to_string(order) + " key " + table.IndexKey() + " for " + table.IndexCondition() + " " +
           names(table);
  });
  step(t, "orders", [&] {
    std::string out;
    for (int16_t i = 1; i <= table.TagCount(); ++i) out += table.TagName(i) + "=" + std::to_string(table.TagArea(table.TagName(i))) + ",";
    return out + " type " + std::to_string(table.IndexType()) + " order " + std::to_string(table.IndexOrd());
  });
  step(t, "single index file", [&] {
    // The single index file is named inside the side's folder, so the server writes its own
    // byage.idx.
    const int16_t order = table.Index(s.folder + "byage.idx", "AGE", 0, false, "");
    return std::to_string(order) + " " + names(table);
  });
  step(t, "key field", [&] { table.SetIndexName("NAME"); return table.IndexKeyField(); });
  return t;
}

Transcript indexOpenCloseFlip(Side& s) {
  TVantorTable& table = s.table;
  table.Open();
  Transcript t;
  table.SetIndexName("AGE");
  step(t, "by age", [&] { return names(table); });
  // IndexFlip is called twice, so the second call's names must return to the first step's order.
  step(t, "flip", [&] { return std::to_string(table.IndexFlip()) + " " + names(table); });
  step(t, "flip back", [&] { return std::to_string(table.IndexFlip()) + " " + names(table); });
  step(t, "index close", [&] {
    table.IndexClose();
    return std::to_string(table.IndexOrd()) + " " + names(table);
  });
  step(t, "close indexes", [&] {
    table.CloseIndexes();
    return std::to_string(table.TagCount()) + " " + names(table);
  });
  step(t, "index open", [&] {
    // The compound index is reopened from the side's folder after CloseIndexes, and the number of
    // tags it brings back is compared.
    const int16_t order = table.IndexOpen(s.folder + "people.cdx");
    return std::to_string(order) + " tags " + std::to_string(table.TagCount());
  });
  step(t, "reindex", [&] {
    table.SetIndexName("NAME");
    table.Reindex();
    return names(table);
  });
  step(t, "close, reopen exclusive", [&] {
    table.Close();
    table.SetExclusive(true);
    table.Open();
    return std::to_string(table.Active()) + " mode " + std::to_string(table.OpenMode());
  });
  return t;
}

Transcript orderPositions(Side& s) {
  TVantorTable& table = s.table;
  table.Open();
  table.SetIndexName("AGE");
  Transcript t;
  // The four fractions span the AGE order from start to end. Each is read back through OrderPosGet
  // and the ordinal.
  for (const double position : {0.0, 0.5, 0.75, 1.0}) {
    step(t, "position " + std::to_string(position), [&] {
      table.OrderPosSet(position);
      return at(table) + " now " + std::to_string(table.OrderPosGet()) + " ordinal " +
             std::to_string(table.OrderRecNo());
    });
  }
  return t;
}

Transcript rangesAndScopes(Side& s) {
  TVantorTable& table = s.table;
  table.Open();
  table.SetIndexName("AGE");
  Transcript t;
  step(t, "range", [&] {
    // The range bounds are passed as numbers for the AGE key. The count shows how many records
    // fall inside it.
    table.SetRange(Variant(20), Variant(45));
    return names(table) + " count " + std::to_string(table.RecordCount());
  });
  step(t, "scope texts", [&] { return table.GetScope(0) + "|" + table.GetScope(1); });
  step(t, "range cancelled", [&] {
    table.CancelRange();
    return names(table);
  });
  step(t, "scope", [&] {
    // The scope is given as key text, unlike SetRange's Variants. The text is passed exactly as
    // written on both sides.
    const bool set = table.SetScope(" 25", " 41");
    return std::to_string(set) + " " + names(table);
  });
  step(t, "find nearest", [&] {
    // FindNearest runs after SetScope with both texts empty, and it reports the key data of the
    // record it reached.
    table.SetScope("", "");
    table.FindNearest(Variant(30));
    return at(table) + " key " + table.KeyData();
  });
  step(t, "descend", [&] { return table.Descend("AB"); });
  return t;
}

Transcript packAndZap(Side& s) {
  TVantorTable& table = s.table;
  table.SetExclusive(true);
  table.Open();
  Transcript t;
  step(t, "pack", [&] {
    // Records 2 and 4 are marked in natural order before Pack. The count and names afterwards must
    // agree.
    table.Go(2);
    table.Delete();
    table.Go(4);
    table.Delete();
    table.Pack();
    return std::to_string(table.RecCount()) + " " + names(table);
  });
  step(t, "zap", [&] {
    table.Zap();
    return std::to_string(table.RecCount()) + " " + std::to_string(table.RecordCount()) + " eof " +
           std::to_string(table.Eof());
  });
  return t;
}

Transcript copiesAndAppend(Side& s) {
  TVantorTable& table = s.table;
  table.Open();
  Transcript t;
  // All output paths sit in the side's folder. This lets the files each side writes be compared
  // after the run.
  step(t, "copy", [&] { return std::to_string(table.CopyFile(s.folder + "copy.dbf")); });
  step(t, "copy as text", [&] { return std::to_string(table.CopyFileText(s.folder + "copy.txt", 21)); });
  step(t, "structure copy", [&] { return std::to_string(table.CopyStructure(s.folder + "empty.dbf")); });
  step(t, "append from copy", [&] {
    // This appends from the copy just written, limited by the condition AGE>30. Both the count and
    // the names then include the appended rows.
    const bool appended = table.AppendFrom(s.folder + "copy.dbf", 2, "AGE>30");
    return std::to_string(appended) + " count " + std::to_string(table.RecCount()) + " " + names(table);
  });
  step(t, "copy opened", [&] {
    // The copy is opened through the same side, so the server reads what the server wrote.
    TVantorTable& copy = s.other("copy.dbf");
    copy.Open();
    return std::to_string(copy.RecCount()) + " " + names(copy);
  });
  return t;
}

Transcript newTables(Side& s) {
  Transcript t;
  TVantorTable& made = s.other("made.dbf");
  step(t, "create", [&] {
    // The structure is declared on an unopened component. CreateNew comes first, then one
    // CreateField per column, and CreateExec last writes the file.
    const bool created = made.CreateNew(s.folder + "made.dbf", 2, 3);
    made.CreateField("CODE", "C", 6, 0);
    made.CreateField("AMOUNT", "N", 8, 2);
    made.CreateField("SEEN", "D", 8, 0);
    return std::to_string(created) + " " + std::to_string(made.CreateExec());
  });
  step(t, "created opened", [&] {
    made.Open();
    std::string out;
    for (int16_t i = 1; i <= made.VantorFieldCount(); ++i)
      out += made.FieldName(i) + made.FieldType(made.FieldName(i)) + std::to_string(made.FieldWidth(made.FieldName(i))) + ",";
    made.Close();
    return out;
  });
  TVantorTable& table = s.table;
  table.Open();
  step(t, "structure extended", [&] {
    // The step also reports the current record, which must be unchanged after the extended
    // structure is written.
    const bool copied = table.CopyStructureExtended(s.folder + "shape.dbf");
    return std::to_string(copied) + " at " + at(table);
  });
  step(t, "create from", [&] {
    // again.dbf is built from shape.dbf. The local run takes shape.dbf from the local folder, and
    // the server run from the served one.
    return std::to_string(table.CreateFrom(s.folder + "again.dbf", s.folder + "shape.dbf", 2));
  });
  step(t, "shape opened", [&] {
    TVantorTable& shape = s.other("shape.dbf");
    shape.Open();
    return std::to_string(shape.RecCount()) + " " + recordText(shape);
  });
  step(t, "again opened", [&] {
    TVantorTable& again = s.other("again.dbf");
    again.Open();
    return std::to_string(again.FieldCount()) + " " + std::to_string(again.RecCount());
  });
  return t;
}

Transcript encryption(Side& s) {
  TVantorTable& table = s.table;
  table.SetExclusive(true);
  table.Open();
  Transcript t;
  step(t, "encrypt", [&] {
    // The password is set before DbfEncrypt. IsEncrypted(0) is then read back on the same open
    // table.
    table.SetPassword("secret");
    return std::to_string(table.DbfEncrypt()) + " " + std::to_string(table.IsEncrypted(0));
  });
  step(t, "reopened with password", [&] {
    table.Close();
    // The password is set again after Close, before Open, and names() must read the rows through
    // it.
    table.SetPassword("secret");
    table.Open();
    return std::to_string(table.IsEncrypted(0)) + " " + names(table);
  });
  step(t, "decrypt", [&] { return std::to_string(table.DbfDecrypt()) + " " + std::to_string(table.IsEncrypted(0)); });
  step(t, "buffer cipher", [&] {
    // The buffer cipher is checked two ways: the sealed text must differ from the plain text, and
    // decrypting with the same key must return it.
    const std::string sealed = table.Encrypt("plain text here!", "key");
    return std::to_string(sealed != "plain text here!") + " " + table.Decrypt(sealed, "key");
  });
  return t;
}

// Keys dropped from and added to a tag, the locks on records, and seeks by
// the key's bytes.
Transcript keysAndLocks(Side& s) {
  TVantorTable& table = s.table;
  table.SetExclusive(true);
  table.Open();
  Transcript t;
  step(t, "custom tag", [&] {
    // The custom tag MINE is built over UPPER(NAME). KeyAdd and KeyDrop then change its entries
    // record by record.
    return std::to_string(table.IndexTag("", "MINE", "UPPER(NAME)", 2, false, "")) + " " + names(table);
  });
  step(t, "key add", [&] {
    // Keys are added for records 2 and 4, and record 2's key is then dropped. names() after each
    // step shows the tag's contents.
    table.Go(2);
    const bool second = table.KeyAdd("MINE");
    table.Go(4);
    return std::to_string(second) + std::to_string(table.KeyAdd("MINE")) + " " + names(table);
  });
  step(t, "key drop", [&] {
    table.Go(2);
    return std::to_string(table.KeyDrop("MINE")) + " " + names(table);
  });
  table.SetIndexName("NAME");
  step(t, "seek by bytes", [&] {
    // The key is "CAROL" padded with spaces to 12 bytes, which is the length passed.
    return std::to_string(table.SeekBin("CAROL       ", 12)) + " " + std::to_string(table.OrderRecNo());
  });
  step(t, "locks", [&] {
    // Only record 3 is locked. Record 2 must read as unlocked, and the count must agree on both
    // sides.
    const bool locked = table.RLock(3);
    return std::to_string(locked) + " " + std::to_string(table.Locked(3)) + " " + std::to_string(table.Locked(2)) +
           " count " + std::to_string(table.LockCount());
  });
  step(t, "unlocked", [&] {
    table.Unlock(3);
    return std::to_string(table.Locked(3)) + " count " + std::to_string(table.LockCount()) + " flock " +
           std::to_string(table.FLock());
  });
  return t;
}

// Memos read and written to a file act on the record shown, whichever
// record the server's cursor stands on after the block it fetched.
Transcript memos(Side& s) {
  TVantorTable& notes = s.other("notes.dbf");
  notes.Open();
  Transcript t;
  step(t, "memo of the first", [&] {
    notes.First();
    // The memo is read twice on the first record, once with no second argument and once with 5.
    // Both results go on one line.
    return notes.GetMemo("NOTE") + "|" + notes.GetMemo("NOTE", 5);
  });
  step(t, "blob to file", [&] {
    notes.First();
    // The file is written into the side's folder. It is listed in the Memos scenario's byte list
    // and compared byte for byte.
    return std::to_string(notes.BlobToFile("NOTE", s.folder + "note.txt"));
  });
  step(t, "memo replaced", [&] {
    notes.Last();
    notes.Edit();
    notes.ReplaceMemo("NOTE", "written later");
    notes.Post();
    // The cursor moves away and back before reading. The memo read must then come from the stored
    // record, not the edit buffer.
    notes.First();
    notes.Last();
    return notes.GetMemo("NOTE");
  });
  return t;
}

Transcript typeAndDeletion(Side& s) {
  TVantorTable& table = s.table;
  Transcript t;
  // The table is never opened in this scenario. Type and existence are read from the closed
  // component.
  step(t, "type", [&] { return std::to_string(int(table.GetTableType())) + " exists " + std::to_string(table.Exists()); });
  step(t, "delete table", [&] {
    // After DeleteTable, the scenario's gone list requires people.dbf and people.cdx to be absent
    // on both sides.
    table.DeleteTable();
    return std::string("exists ") + std::to_string(table.Exists());
  });
  return t;
}

struct Scenario {
  const char* name;
  Transcript (*run)(Side&);
  // Files the scenario leaves that must be equal on both sides.
  std::vector<const char*> files;
  // Files that must not exist on either side afterwards.
  std::vector<const char*> gone;
  // Other files the scenario makes, equal byte for byte on both sides.
  std::vector<const char*> bytes = {};
};

// A missing file reads as an empty string, so the caller checks the local file's existence
// separately.
std::string fileBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The name of each entry becomes the instantiated test's name, and the run function gets a fresh
// Side for each run.
const Scenario kScenarios[] = {
    {"Navigation", navigation, {}, {}},
    {"DeleteAfterEveryMove", deleteAfterMoves, {"people.dbf"}, {}},
    {"EditAfterMoves", editAfterMoves, {"people.dbf"}, {}},
    {"QueriesAndFilters", queriesAndFilters, {}, {}},
    {"IndexCreation", indexCreation, {"people.dbf"}, {}},
    {"IndexOpenCloseFlip", indexOpenCloseFlip, {}, {}},
    {"OrderPositions", orderPositions, {}, {}},
    {"RangesAndScopes", rangesAndScopes, {}, {}},
    {"PackAndZap", packAndZap, {"people.dbf"}, {}},
    {"CopiesAndAppend", copiesAndAppend, {"people.dbf", "copy.dbf", "empty.dbf"}, {}, {"copy.txt"}},
    {"NewTables", newTables, {"made.dbf", "shape.dbf", "again.dbf"}, {}},
    {"Encryption", encryption, {"people.dbf"}, {}},
    {"KeysAndLocks", keysAndLocks, {}, {}},
    {"Memos", memos, {}, {}, {"note.txt"}},
    {"TableTypeAndDeletion", typeAndDeletion, {}, {"people.dbf", "people.cdx"}},
};

class ServerScenarioTest : public ServerTableTest, public ::testing::WithParamInterface<Scenario> {
 protected:
  void SetUp() override {
    ServerTableTest::SetUp();
    // startServer comes last because it copies the tables made so far into the served folder. This
    // notes memo is longer than the one ServerModeTest makes.
    createTable("people.dbf", kPeople, kPeopleRows, {{"NAME", "UPPER(NAME)"}, {"AGE", "AGE"}});
    createTable("notes.dbf", {{"TITLE", "C", 10, 0}, {"NOTE", "M", 10, 0}},
                {{"first", "a short note on two lines"}, {"second", ""}});
    startServer();
  }
};

TEST_P(ServerScenarioTest, ServerTableShowsWhatTheLocalTableShows) {
  const Scenario& scenario = GetParam();
  // Both Sides hand out unopened components. Each scenario opens what it needs.
  Side local{localTable("people.dbf", "", false),
             [this](const std::string& f) -> TVantorTable& { return localTable(f, "", false); },
             folder()};
  const Transcript localSeen = scenario.run(local);
  Side served{serverTable("people.dbf", "", false),
              [this](const std::string& f) -> TVantorTable& { return serverTable(f, "", false); },
              served_.string() + "/"};
  const Transcript serverSeen = scenario.run(served);
  // Every component both runs made is dropped before any file is read.
  tables_.clear();
  // The lengths must match before the element-wise check. A mismatch then names the first
  // differing step.
  ASSERT_EQ(serverSeen.size(), localSeen.size());
  for (size_t i = 0; i < localSeen.size(); ++i) EXPECT_EQ(serverSeen[i], localSeen[i]);
  for (const char* file : scenario.files) EXPECT_EQ(contents(served_ / file), contents(path(file))) << file;
  for (const char* file : scenario.bytes) {
    // This check exists because fileBytes returns an empty string for a missing file. Without it,
    // two missing files would compare as equal.
    EXPECT_TRUE(fs::exists(path(file))) << file;
    EXPECT_EQ(fileBytes(served_ / file), fileBytes(path(file))) << file;
  }
  // Both folders are checked, so a deletion that happened on only one side still fails.
  for (const char* file : scenario.gone) {
    EXPECT_FALSE(fs::exists(path(file))) << file;
    EXPECT_FALSE(fs::exists(served_ / file)) << file;
  }
}

INSTANTIATE_TEST_SUITE_P(Operations, ServerScenarioTest, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantor_test
