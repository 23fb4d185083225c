/*
 * Adds fields to an xBase table by rebuilding it, and writes one field in every record.
 * AddTableFields takes the table exclusively and remembers its record count and ID tag key. It
 * copies the structure to tmpStruc.dbf, appends the new field rows and moves the old file aside.
 * It then creates the new table from that structure, appends the old records and checks the count.
 * Rollback collects what a failure must undo; the table is reopened shared on every path that gets
 * past the exclusive open. forAllRecords edits each record in natural order and puts the cursor
 * back.
 */
#include "schema/osl_db.h"

#include <system_error>

#include "os/code_page.h"
#include "os/file.h"
#include "os/folder_listings.h"

namespace surva {

namespace fs = std::filesystem;

namespace {

const char kNoAccess[] = "Fehler: Zugriff auf Tabelle nicht gew\xE4hrt";

[[noreturn]] void fail(const std::string& why) { throw ESchemaChange(why); }

// Returns the first name not taken, even by a dangling link: "surva.osb.bak", or "surva.osb.bak1"
// when that exists, then ".bak2" and so on.
fs::path freeBackupName(const fs::path& folder, const std::string& tableName) {
  fs::path backup = folder / (tableName + ".bak");
  for (int n = 1; fs::exists(fs::symlink_status(backup)); ++n) backup = folder / (tableName + ".bak" + std::to_string(n));
  return backup;
}

// Counts by walking First to Eof, so only records the table currently shows are counted; the
// cursor ends at Eof.
int visibleRecords(SurveyTable& table) {
  int count = 0;
  for (table.First(); !table.Eof(); table.Next()) ++count;
  return count;
}

void removeQuietly(const fs::path& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
}

// Everything a failed update must undo: the table file moved aside and the
// structural index as it was.
struct Rollback {
  fs::path tableFile, backup, indexFile, indexCopy;
  bool moved = false;

  // Order matters: the rebuilt file is deleted before the backup is renamed back over its name.
  // The index is put back only when a copy was taken.
  void restore() {
    if (moved) {
      removeQuietly(tableFile);
      os::renameFile(backup, tableFile);
    }
    if (!indexCopy.empty()) fs::copy_file(indexCopy, indexFile, fs::copy_options::overwrite_existing);
  }
};

// Each field becomes one row of the extended structure table, which CreateFrom later reads as the
// new table's layout.
void addStructureRows(SurveyTable& table, const fs::path& folder, const fs::path& structure,
                      const std::vector<TFieldData>& fields) {
  std::unique_ptr<SurveyTable> rows = table.NewTable();
  rows->SetLocation(folder, structure.filename().string());
  rows->SetExclusive(true);
  rows->Open();
  for (const TFieldData& field : fields) {
    int width = field.fieldlen;
    // A numeric field given width 0 gets kDefaultNumericWidth, so {"F020516", "N", 0, 0} is
    // written with Field_len "1".
    if (width == 0 && field.fieldtype == "N") width = kDefaultNumericWidth;
    rows->Insert();
    rows->SetFieldText("Field_name", field.fieldname);
    rows->SetFieldText("Field_type", field.fieldtype);
    rows->SetFieldText("Field_len", std::to_string(width));
    rows->SetFieldText("Field_dec", std::to_string(field.fielddec));
    rows->Post();
  }
  rows->Close();
}

}  // namespace

// Compares every field name without regard to case, so "f020517" finds a field F020517.
bool HasField(const SurveyTable& table, std::string_view fieldName) {
  for (int i = 0; i < table.FieldCount(); ++i) {
    if (os::equalsIgnoringCase(table.FieldName(i), fieldName)) return true;
  }
  return false;
}

void AddTableFields(SurveyTable& table, const fs::path& folder, const std::string& tableName,
                    const std::vector<TFieldData>& fields) {
  const fs::path structure = folder / "tmpStruc.dbf";
  Rollback rollback;
  rollback.tableFile = folder / tableName;
  rollback.backup = freeBackupName(folder, tableName);

  // Nobody else may have the table open while its file is replaced.
  table.Close();
  table.SetExclusive(true);
  try {
    // If the exclusive open fails, the table is reopened shared before kNoAccess is thrown, so the
    // caller keeps an open table. Nothing has been moved at this point, so no rollback is needed.
    table.Open();
  } catch (const std::exception&) {
    table.SetExclusive(false);
    table.Open();
    fail(kNoAccess);
  }

  try {
    // Read before the rebuild so the ID tag can be recreated at the end if the new index lacks it;
    // an empty key means there was no such tag.
    const std::string idKey = table.TagKey("ID");
    const int records = visibleRecords(table);
    removeQuietly(structure);
    if (!table.CopyStructureExtended(structure)) fail("Fehler: Die Tabellenstruktur kann nicht gelesen werden.");
    addStructureRows(table, folder, structure, fields);

    // The structural index shares the table's stem: "surva.osb" gives "surva.cdx", found in any
    // case, and is copied to, for example, "surva.osb.bak.cdx".
    std::string indexName = fs::path(tableName).stem().string() + ".cdx";
    if (std::optional<fs::path> index = os::findFileIgnoringCase(folder, indexName)) {
      rollback.indexFile = *index;
      rollback.indexCopy = rollback.backup.string() + ".cdx";
      fs::copy_file(*index, rollback.indexCopy, fs::copy_options::overwrite_existing);
    }
    table.Close();
    try {
      // If the rename fails, the table stays closed at its own name with moved still false. The
      // catch below then only reopens it.
      os::renameFile(rollback.tableFile, rollback.backup);
    } catch (const std::exception&) {
      fail(kNoAccess);
    }
    // From here on, any failure deletes the new file and renames the backup back.
    rollback.moved = true;

    if (!table.CreateFrom(rollback.tableFile, structure, 2)) fail("Fehler: Die Tabelle kann nicht angelegt werden.");
    table.Open();
    if (!table.AppendFrom(rollback.backup, 2, "")) fail("Fehler: Die Frageb\xF6gen k\xF6nnen nicht \xFC" "bernommen werden.");
    // A count that differs from the one taken before the move means records were lost, and the
    // whole change is undone.
    if (visibleRecords(table) != records) fail("Fehler: Nicht alle Frageb\xF6gen wurden \xFC" "bernommen.");
    table.Reindex();
    table.Pack();
    if (!idKey.empty() && table.TagArea("ID") == 0 && !table.AddTag("ID", idKey)) {
      fail("Fehler: Der Index ID kann nicht angelegt werden.");
    }
    table.Close();
  } catch (const std::exception& failure) {
    std::string why = failure.what();
    try {
      if (table.Active()) table.Close();
      rollback.restore();
    } catch (const std::exception& e) {
      why += std::string("\r\n") + e.what();
    }
    removeQuietly(structure);
    if (!rollback.indexCopy.empty()) removeQuietly(rollback.indexCopy);
    table.SetExclusive(false);
    try {
      table.Open();
    } catch (const std::exception&) {
    }
    throw ESchemaChange(why);
  }
  removeQuietly(structure);
  if (!rollback.indexCopy.empty()) removeQuietly(rollback.indexCopy);
  table.SetExclusive(false);
  table.Open();
}

namespace {

// The caller's record number and index order are saved. The loop walks in natural order, and both
// are restored afterwards, also when change throws. In that case the pending edit is cancelled
// first, if the table is still active.
template <class Change>
void forAllRecords(SurveyTable& table, Change change) {
  const int32_t recNo = table.RecNo();
  const int order = table.IndexOrd();
  if (order > 0) table.SetOrder(0);
  auto restore = [&] {
    if (order > 0) table.SetOrder(order);
    if (recNo > 0) table.Go(recNo);
  };
  try {
    for (table.First(); !table.Eof(); table.Next()) {
      table.Edit();
      change();
      table.Post();
    }
  } catch (...) {
    if (table.Active()) {
      table.Cancel();
      restore();
    }
    throw;
  }
  restore();
}

}  // namespace

void SetFieldForAllRecords(SurveyTable& table, std::string_view fieldName, std::string_view value) {
  forAllRecords(table, [&] { table.SetFieldText(fieldName, value); });
}

void CopyFieldForAllRecords(SurveyTable& table, std::string_view fromField, std::string_view toField) {
  forAllRecords(table, [&] { table.SetFieldText(toField, table.FieldText(fromField)); });
}

}  // namespace surva
