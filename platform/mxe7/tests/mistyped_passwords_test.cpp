// Protected tables handled with a password that does not decode them: a
// mistyped one reads every scrambled record as noise, so a pack, a rebuild,
// a new tag, a write, an append or a decryption would store or index that
// noise. Each is refused (850) with every file as it was, on every format,
// with and without memos and tags, and on a table of text fields alone,
// whose decoded records only its tags can tell from noise; without any
// password a write of a scrambled record is refused the same, tags or none.
// With the right password every operation goes through.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace mxe7_test {
namespace {

constexpr int kRows = 30;
constexpr const char* kPassword = "geheim";
constexpr const char* kMistyped = "geheinm";

struct Format {
  const char* name;
  int16_t type;
  bool notes;  // a memo field
  bool tags;   // tags ID and NAME
  // ID is a text field too: no field has a form (number, date, logical)
  // that noise would break.
  bool textsOnly = false;
};

const Format kFormats[] = {
    {"cdx_tags", ZR_TABLE_FOX, false, true},        {"cdx_memo_tags", ZR_TABLE_FOX, true, true},
    {"cdx_plain", ZR_TABLE_FOX, false, false},      {"zmt_tags", ZR_TABLE_NZR, false, true},
    {"zmt_memo", ZR_TABLE_NZR, true, false},        {"zmt_memo_tags", ZR_TABLE_NZR, true, true},
    {"dbt_tags", ZR_TABLE_NZR_DBT, false, true},    {"dbt_memo_tags", ZR_TABLE_NZR_DBT, true, true},
    {"cdx_texts_tags", ZR_TABLE_FOX, false, true, true}, {"zmt_texts_tags", ZR_TABLE_NZR, false, true, true},
};

// The ID field's value as the shape stores it: a number, or its digits in a
// text field.
bool textsOnly();
void putId(int id) {
  if (textsOnly()) {
    zr_PutString("ID", std::to_string(id).c_str());
  } else {
    zr_PutLong("ID", id);
  }
}
long idValue() { return std::stol(zr_GetString("ID")); }

// An operation on the open table: true when it reports success.
struct Operation {
  const char* name;
  bool needsTags;
  // Whether it stores a scrambled record's bytes again (refused without any
  // password); an append without one stores a plain record, which reads
  // right with the password as well.
  bool rewritesScrambled;
  std::function<bool()> run;
};

bool appendWithValues() {
  if (zr_AppendBlank() <= 0) return false;
  putId(99);
  zr_PutString("NAME", "NEU");
  return zr_Commit() != 0;
}

bool writeField() {
  if (zr_Go(5) == 0) return false;
  zr_PutString("NAME", "GEAENDERT");
  return zr_Commit() != 0;
}

const Operation kOperations[] = {
    {"pack", false, true, [] { return zr_Pack() != 0; }},
    {"reindex", true, true, [] { return zr_Reindex() != 0; }},
    {"tag creation", false, true, [] { return zr_IndexTag(nullptr, "NEW", "ID", 0, 0, nullptr) > 0; }},
    {"field write and commit", false, true, writeField},
    {"append blank", false, false, [] { return zr_AppendBlank() > 0 && zr_Commit() != 0; }},
    {"append with values", false, false, appendWithValues},
    // A decryption reads every record with the key and writes it plain.
    {"decryption", false, true, [] { return zr_DbfDecrypt() != 0; }},
};

class EngineMistypedPasswords : public BothDriversTest, public ::testing::WithParamInterface<Format> {
 protected:
  void TearDown() override {
    zr_CloseAll();
    BothDriversTest::TearDown();
  }

  // ID N(8), NAME C(12) [, NOTES M], every record scrambled with the
  // password from the first append, records 1 to `deletedFirst` deleted,
  // with the tags ID and NAME when the shape has tags and `defaultTags`;
  // closed.
  std::string create(bool defaultTags = true, int deletedFirst = 0) {
    const Format& f = GetParam();
    const std::string file = path(std::string(f.name) + ".dbf").string();
    EXPECT_GT(zr_CreateNew(file.c_str(), "P", f.type, 3), 0);
    zr_CreateField("ID", f.textsOnly ? "C" : "N", 8, 0);
    zr_CreateField("NAME", "C", 12, 0);
    if (f.notes) {
      zr_CreateField("NOTES", "M", 10, 0);
    }
    EXPECT_NE(zr_CreateExec(), 0);
    EXPECT_NE(zr_SetPassword(kPassword), 0);
    for (int i = 1; i <= kRows; ++i) {
      EXPECT_GT(zr_AppendBlank(), 0);
      putId(i);
      zr_PutString("NAME", ("N" + std::to_string(1000 - i)).c_str());
      if (f.notes) {
        EXPECT_NE(zr_PutMemo("NOTES", ("note " + std::to_string(i)).c_str()), 0);
      }
      if (i <= deletedFirst) {
        zr_Delete();
      }
    }
    EXPECT_NE(zr_Commit(), 0);
    if (f.tags && defaultTags) {
      EXPECT_GT(zr_IndexTag(nullptr, "ID", "ID", 0, 0, nullptr), 0);
      EXPECT_GT(zr_IndexTag(nullptr, "NAME", "NAME", 0, 0, nullptr), 0);
    }
    EXPECT_NE(zr_Close(), 0);
    return file;
  }

  std::vector<std::pair<std::string, std::vector<uint8_t>>> folderBytes() const {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> bytes;
    for (const auto& entry : std::filesystem::directory_iterator(folder()))
      bytes.emplace_back(entry.path().filename().string(), readFile(entry.path()));
    std::sort(bytes.begin(), bytes.end());
    return bytes;
  }

  // Puts the folder back as `bytes` holds it, so that each case starts from
  // the same files whatever the one before did.
  void restore(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& bytes) const {
    for (const auto& entry : std::filesystem::directory_iterator(folder())) std::filesystem::remove(entry.path());
    for (const auto& [name, content] : bytes) writeFile(path(name), content);
  }

  static int16_t open(const std::string& file) {
    return zr_UseEx(file.c_str(), "P", ZR_OPEN_EXCLUSIVE, GetParam().type, ZR_COMMIT_NORMAL);
  }

  // Every record read with the password holds its values; each tag finds them.
  void expectReadable() {
    for (int i = 1; i <= kRows; ++i) {
      ASSERT_NE(zr_Go(i), 0);
      EXPECT_EQ(idValue(), i) << "record " << i;
      if (GetParam().notes) {
        EXPECT_EQ(memo("NOTES"), "note " + std::to_string(i));
      }
    }
    if (!GetParam().tags) return;
    zr_SetOrder(zr_TagArea("NAME"));
    for (int i = 1; i <= kRows; ++i) {
      EXPECT_NE(zr_Seek(("N" + std::to_string(1000 - i)).c_str()), 0) << i;
      EXPECT_EQ(zr_RecNo(), i);
    }
    zr_SetOrder(0);
  }
};

TEST_P(EngineMistypedPasswords, APasswordThatDoesNotDecodeTheTableIsRefusedAndChangesNothing) {
  const std::string file = create();
  const auto before = folderBytes();
  for (const char* password : {kMistyped, static_cast<const char*>(nullptr)}) {
    for (const Operation& operation : kOperations) {
      restore(before);
      if (operation.needsTags && !GetParam().tags) continue;
      if (!password && !operation.rewritesScrambled) continue;
      SCOPED_TRACE(std::string(operation.name) + (password ? ", mistyped password" : ", no password"));
      ASSERT_GT(open(file), 0);
      if (password) {
        ASSERT_NE(zr_SetPassword(password), 0);
      }
      clearReports();
      EXPECT_FALSE(operation.run());
      EXPECT_TRUE(reported(850));
      ASSERT_NE(zr_Close(), 0);
      EXPECT_TRUE(folderBytes() == before) << "the refused operation changed a file";
    }
  }
  clearReports();
  ASSERT_GT(open(file), 0);
  EXPECT_TRUE(codes().empty());
  ASSERT_NE(zr_SetPassword(kPassword), 0);
  expectReadable();
}

// A plain record appended without any password reads right with it too:
// the table holds plain and scrambled records side by side.
TEST_P(EngineMistypedPasswords, AnAppendWithoutAPasswordStoresAPlainRecordTheTableReads) {
  const std::string file = create();
  ASSERT_GT(open(file), 0);
  clearReports();
  ASSERT_TRUE(appendWithValues());
  EXPECT_TRUE(codes().empty());
  ASSERT_NE(zr_Close(), 0);
  ASSERT_GT(open(file), 0);
  ASSERT_NE(zr_SetPassword(kPassword), 0);
  expectReadable();
  ASSERT_NE(zr_Go(kRows + 1), 0);
  EXPECT_EQ(idValue(), 99);
  EXPECT_TRUE(codes().empty());
}

// The right password decodes every record into its fields' forms, save a
// damaged one: a record of noise among them does not turn it away, while
// the mistyped one is still refused.
TEST_P(EngineMistypedPasswords, ADamagedRecordDoesNotTurnTheRightPasswordAway) {
  const std::string file = create();
  std::vector<uint8_t> bytes = readFile(file);
  const size_t headerLength = bytes[8] | (bytes[9] << 8), recordLength = bytes[10] | (bytes[11] << 8);
  for (size_t i = 1; i < recordLength; ++i) bytes[headerLength + recordLength + i] = uint8_t(i * 73 + 5);
  writeFile(file, bytes);
  ASSERT_GT(open(file), 0);
  ASSERT_NE(zr_SetPassword(kMistyped), 0);
  clearReports();
  EXPECT_FALSE(writeField());
  EXPECT_TRUE(reported(850));
  ASSERT_NE(zr_SetPassword(kPassword), 0);
  clearReports();
  EXPECT_TRUE(writeField());
  EXPECT_TRUE(codes().empty());
}

TEST_P(EngineMistypedPasswords, TheRightPasswordTakesEveryOperation) {
  const std::string file = create();
  for (const Operation& operation : kOperations) {
    if (operation.needsTags && !GetParam().tags) continue;
    SCOPED_TRACE(operation.name);
    ASSERT_GT(open(file), 0);
    ASSERT_NE(zr_SetPassword(kPassword), 0);
    clearReports();
    EXPECT_TRUE(operation.run());
    EXPECT_TRUE(codes().empty());
    ASSERT_NE(zr_Close(), 0);
  }
  ASSERT_GT(open(file), 0);
  EXPECT_TRUE(codes().empty());
  ASSERT_NE(zr_SetPassword(kPassword), 0);
  ASSERT_NE(zr_Go(5), 0);
  EXPECT_EQ(zr_GetString("NAME"), std::string("GEAENDERT   "));
  ASSERT_NE(zr_Go(kRows + 2), 0);
  EXPECT_EQ(idValue(), 99);
}

// A table of text fields alone is judged by its tags, and a tag witnesses
// only the records it holds: a FOR condition or a unique key leaves records
// out, a deleted record keeps its keys, a filter changes nothing a tag
// holds. With the right password no such tag turns the write away; where
// the tag holds records the check looks at (the table's first), the
// mistyped one is refused with every file as it was.
struct TagShape {
  const char* name;
  const char* key;
  const char* condition;  // FOR, null none
  bool unique;
  int deletedFirst;    // records 1 to n deleted
  const char* filter;  // set before the write, null none
  bool witnesses;      // the tag holds some of the first records
};

const TagShape kTagShapes[] = {
    {"FOR condition holding the first records", "NAME", "VAL(ID) <= 8", false, 0, nullptr, true},
    {"FOR condition holding none of the first records", "NAME", "VAL(ID) > 20", false, 0, nullptr, false},
    {"unique key that most records share", "LEFT(NAME, 2)", nullptr, true, 0, nullptr, true},
    {"deleted records keep their keys", "UPPER(NAME)", nullptr, false, 10, nullptr, true},
    {"FOR condition leaving deleted records out", "NAME", "!DELETED()", false, 10, nullptr, true},
    {"filter that hides the first records", "ID", nullptr, false, 0, "VAL(ID) > 25", true},
};

// On the shapes of text fields alone: a table with number fields is judged by their forms.
using EngineMistypedPasswordTags = EngineMistypedPasswords;

TEST_P(EngineMistypedPasswordTags, ATagWitnessesOnlyTheRecordsItHolds) {
  for (const TagShape& shape : kTagShapes) {
    SCOPED_TRACE(shape.name);
    for (const auto& entry : std::filesystem::directory_iterator(folder())) std::filesystem::remove(entry.path());
    const std::string file = create(false, shape.deletedFirst);
    ASSERT_GT(open(file), 0);
    ASSERT_NE(zr_SetPassword(kPassword), 0);
    ASSERT_GT(zr_IndexTag(nullptr, "SHAPE", shape.key, shape.unique ? 1 : 0, 0, shape.condition), 0);
    ASSERT_NE(zr_Close(), 0);
    const auto before = folderBytes();
    for (const char* password : {kMistyped, kPassword}) {
      const bool right = password == kPassword;
      if (!right && !shape.witnesses) continue;
      SCOPED_TRACE(right ? "right password" : "mistyped password");
      ASSERT_GT(open(file), 0);
      ASSERT_NE(zr_SetPassword(password), 0);
      if (shape.filter) {
        ASSERT_NE(zr_SetFilter(shape.filter), 0);
      }
      clearReports();
      EXPECT_EQ(writeField(), right);
      EXPECT_EQ(reported(850), !right);
      ASSERT_NE(zr_Close(), 0);
      if (!right) {
        EXPECT_TRUE(folderBytes() == before) << "the refused write changed a file";
      }
    }
  }
}

bool textsOnly() { return EngineMistypedPasswords::GetParam().textsOnly; }

void PrintTo(const Format& f, std::ostream* out) { *out << f.name; }

std::string formatName(const ::testing::TestParamInfo<Format>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Formats, EngineMistypedPasswords, ::testing::ValuesIn(kFormats), formatName);
std::vector<Format> textFormats() {
  std::vector<Format> formats;
  std::copy_if(std::begin(kFormats), std::end(kFormats), std::back_inserter(formats),
               [](const Format& f) { return f.textsOnly; });
  return formats;
}

INSTANTIATE_TEST_SUITE_P(TextFormats, EngineMistypedPasswordTags, ::testing::ValuesIn(textFormats()), formatName);

}  // namespace
}  // namespace mxe7_test
