/*
 * Gives every table test the same starting state and the tools to build and inspect DBF files.
 * SetUp binds the engine, makes a fresh temporary folder, and resets the process-wide format
 * settings, the date format and the deleted-record setting. createTable builds a FoxPro table in
 * that folder through the engine's create calls, fills it and tags it, then closes it. openTable
 * hands out table components that the fixture owns and points at the folder. TearDown releases
 * those components before deleting the folder. run, runPython and listTag let python3 and perl
 * read the same files on their own, and return what they printed.
 */
#include "table_fixture.h"

#include <stdlib.h>

#include <cstdio>
#include <fstream>

#include "engine/mxe_engine.h"
#include "vcl/format_settings.h"

namespace vantor_test {

using namespace vantor;

void TableTest::SetUp() {
  // ASSERT returns from SetUp on failure, so no test body runs without an engine; the binding's
  // load error becomes the failure message.
  ASSERT_TRUE(LoadEngineOnce()) << EngineBinding.LoadError();
  std::string pattern = (std::filesystem::temp_directory_path() / "table-test-XXXXXX").string();
  // mkdtemp rewrites the trailing XXXXXX inside the buffer it is given, which is why pattern's own
  // data is passed and then copied into folder_.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  folder_ = pattern;
  // The format settings are global, so a change one test makes (such as the comma decimal
  // separator) would otherwise reach the next test.
  vcl::FormatSettings() = vcl::TFormatSettings{};
  zr::zr_SetDateFormat(ZR_DATE_STORED);
  // The engine's date format and deleted-record switch are global too; a test that hides deleted
  // records with zr_SetDeleted(-1) is undone here.
  zr::zr_SetDeleted(0);
}

void TableTest::TearDown() {
  // The owned components are released while their files still exist, before the folder is removed.
  tables_.clear();
  // The error_code overload of remove_all reports failure instead of throwing, so a failed cleanup
  // does not fail the test.
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

void TableTest::createTable(const std::string& file, const std::vector<FieldSpec>& fields,
                            const std::vector<std::vector<std::string>>& rows, const std::vector<TagSpec>& tags) {
  const std::string name = path(file).string();
  // The field count given to CreateNew is the number of CreateField calls that follow.
  ASSERT_GT(zr::zr_CreateNew(name.c_str(), "MAKING", ZR_TABLE_FOX, int16_t(fields.size())), 0);
  for (const FieldSpec& field : fields)
    zr::zr_CreateField(field.name, field.type, int16_t(field.length), int16_t(field.decimals));
  ASSERT_NE(zr::zr_CreateExec(), 0);
  for (const auto& row : rows) {
    ASSERT_GT(zr::zr_AppendBlank(), 0);
    // Only the values a row has are written: a short row leaves its trailing fields blank, and
    // extra values are ignored.
    for (size_t i = 0; i < fields.size() && i < row.size(); ++i) {
      const char* field = fields[i].name;
      const std::string& value = row[i];
      switch (fields[i].type[0]) {
        case 'N': zr::zr_PutDouble(field, std::stod(value)); break;
        case 'I': zr::zr_PutLong(field, std::stoi(value)); break;
        case 'D': zr::zr_PutDateString(field, value.c_str()); break;
        // Only the exact text "T" stores true (-1); "F" or any other text stores false.
        case 'L': zr::zr_PutLogical(field, int16_t(value == "T" ? -1 : 0)); break;
        case 'M': zr::zr_PutMemo(field, value.c_str()); break;
        default: zr::zr_PutString(field, value.c_str()); break;
      }
    }
  }
  // Tags are built after all rows are in, while the new table is still the engine's current area.
  for (const TagSpec& tag : tags) ASSERT_GT(zr::zr_IndexTag(nullptr, tag.name, tag.key, 0, 0, nullptr), 0);
  // Commit comes before Close so that the rows and tags are written before the area is given up.
  zr::zr_Commit();
  zr::zr_Close();
}

TVantorTable& TableTest::openTable(const std::string& file, const std::string& indexName) {
  // unique_ptr keeps each component at a fixed address while the vector grows, so the returned
  // reference stays valid until TearDown.
  tables_.push_back(std::make_unique<TVantorTable>());
  TVantorTable& table = *tables_.back();
  table.SetDatabaseName(folder());
  table.SetTableName(file);
  table.SetIndexName(indexName);
  table.Open();
  return table;
}

std::string TableTest::run(const std::string& command) {
  std::string output;
  // Appending 2>&1 merges stderr into the captured text, so a script's error messages show up in
  // the compared output.
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return "[cannot run " + command + "]";
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  // pclose gives the wait status; a non-zero status is appended, so any comparison with expected
  // output fails visibly.
  if (const int status = pclose(pipe); status != 0) output += "[exit status " + std::to_string(status) + "]";
  return output;
}

std::string TableTest::runPython(const std::string& program, const std::string& argument) {
  const std::filesystem::path script = path("script.py");
  // The temporary ofstream is flushed and closed at the end of the statement, before the script
  // runs.
  std::ofstream(script, std::ios::binary) << program;
  return run("/usr/bin/python3 '" + script.string() + "' '" + argument + "'");
}

std::string TableTest::listTag(const std::string& cdx, const std::string& dbf, const std::string& tag,
                               const std::string& type) {
  // CDX_LIST_SCRIPT is a string literal joined at compile time; tag and type go unquoted, so an
  // empty type adds only a trailing blank.
  return run("/usr/bin/perl '" CDX_LIST_SCRIPT "' '" + path(cdx).string() + "' '" + path(dbf).string() + "' " + tag +
             " " + type);
}

std::string recordText(vcl::TDataSet& table) {
  std::string text;
  for (int i = 0; i < table.FieldCount(); ++i) {
    if (i > 0) text += '|';
    vcl::TField* field = table.Fields(i);
    // Blob fields always print their text, so an empty memo reads as "" while any other null field
    // prints <null>. Example: a record with no date and an empty memo reads
    // "Al|-2.25|<null>|False|".
    text += field->IsBlob() ? field->AsString() : field->IsNull() ? "<null>" : field->AsString();
  }
  return text;
}

}  // namespace vantor_test
