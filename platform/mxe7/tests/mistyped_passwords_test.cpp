// Protected tables handled with a password that does not decode them: a
// mistyped one reads every scrambled record as noise, so a pack, a rebuild,
// a new tag, a write, an append or a decryption would store or index that
// noise. Each is refused (850) with every file as it was, on every format
// and on every shape of table that gives something to tell the noise by:
// numeric, date and logical fields, FoxPro's date-time fields, memo
// references, and tags (their keys, their FOR conditions, keys that read
// the record's number or are logical). Without any password (none set, or
// an empty one) a write of a scrambled record is refused the same, tags or
// none, while an append stores a plain record. The right password takes
// every operation, also where the records hold what a put or another
// program may store (a comma in a numeric field).
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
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

// The fields besides NAME C(12): ID as a number N(8), as its digits in a
// text field C(8) (no field then has a form noise would break), or as
// FoxPro's integer I beside a double B, a currency Y and a date-time T.
enum class Fields { kNumbers, kTexts, kFoxProBinary };

// The tags the table is made with.
enum class Tags {
  kNone,
  kPlain,          // ID and NAME
  kForConditions,  // ID and NAME, each for a condition every record passes
  // Logical keys, which noise gives as one value nearly always: one that
  // ten of the first sixteen records give as .T., one that only the first does.
  kLogicalKey,
  kLogicalKeyOneTrue,
  kRecordNumber,   // a key that reads the record's number
};

struct Shape {
  const char* name;
  int16_t type;
  Fields fields;
  bool notes;  // a memo field NOTES
  Tags tags;
  // A Visual FoxPro table (written by another program, then encrypted):
  // its memo references are binary block numbers.
  bool foxPro = false;
  // RATE N(5,1) holding "1,5", as older puts and other programs leave it.
  bool commaInNumber = false;
};

const Shape kShapes[] = {
    {"cdx_tags", ZR_TABLE_FOX, Fields::kNumbers, false, Tags::kPlain},
    {"cdx_memo_tags", ZR_TABLE_FOX, Fields::kNumbers, true, Tags::kPlain},
    {"cdx_plain", ZR_TABLE_FOX, Fields::kNumbers, false, Tags::kNone},
    {"zmt_tags", ZR_TABLE_NZR, Fields::kNumbers, false, Tags::kPlain},
    {"zmt_memo", ZR_TABLE_NZR, Fields::kNumbers, true, Tags::kNone},
    {"zmt_memo_tags", ZR_TABLE_NZR, Fields::kNumbers, true, Tags::kPlain},
    {"dbt_tags", ZR_TABLE_NZR_DBT, Fields::kNumbers, false, Tags::kPlain},
    {"dbt_memo_tags", ZR_TABLE_NZR_DBT, Fields::kNumbers, true, Tags::kPlain},
    {"cdx_texts_tags", ZR_TABLE_FOX, Fields::kTexts, false, Tags::kPlain},
    {"zmt_texts_tags", ZR_TABLE_NZR, Fields::kTexts, false, Tags::kPlain},
    {"cdx_texts_for_tags", ZR_TABLE_FOX, Fields::kTexts, false, Tags::kForConditions},
    {"zmt_texts_for_tags", ZR_TABLE_NZR, Fields::kTexts, false, Tags::kForConditions},
    {"cdx_texts_logical_tag", ZR_TABLE_FOX, Fields::kTexts, false, Tags::kLogicalKey},
    {"zmt_texts_logical_tag", ZR_TABLE_NZR, Fields::kTexts, false, Tags::kLogicalKey},
    {"cdx_texts_one_true_tag", ZR_TABLE_FOX, Fields::kTexts, false, Tags::kLogicalKeyOneTrue},
    {"zmt_texts_one_true_tag", ZR_TABLE_NZR, Fields::kTexts, false, Tags::kLogicalKeyOneTrue},
    {"cdx_texts_recno_tag", ZR_TABLE_FOX, Fields::kTexts, false, Tags::kRecordNumber},
    {"zmt_texts_recno_tag", ZR_TABLE_NZR, Fields::kTexts, false, Tags::kRecordNumber},
    {"cdx_texts_memo", ZR_TABLE_FOX, Fields::kTexts, true, Tags::kNone},
    {"zmt_texts_memo", ZR_TABLE_NZR, Fields::kTexts, true, Tags::kNone},
    {"dbt_texts_memo", ZR_TABLE_NZR_DBT, Fields::kTexts, true, Tags::kNone},
    {"vfp_binary", ZR_TABLE_FOX, Fields::kFoxProBinary, false, Tags::kNone, true},
    {"vfp_texts_memo", ZR_TABLE_FOX, Fields::kTexts, true, Tags::kNone, true},
    {"cdx_comma", ZR_TABLE_FOX, Fields::kNumbers, false, Tags::kNone, false, true},
    {"zmt_comma", ZR_TABLE_NZR, Fields::kNumbers, false, Tags::kNone, false, true},
    {"dbt_comma", ZR_TABLE_NZR_DBT, Fields::kNumbers, false, Tags::kNone, false, true},
};

struct TagDefinition {
  const char* name;
  const char* key;
  const char* condition;  // FOR, null none
};

std::vector<TagDefinition> tagsOf(Tags tags) {
  switch (tags) {
    case Tags::kPlain: return {{"ID", "ID", nullptr}, {"NAME", "NAME", nullptr}};
    case Tags::kForConditions: return {{"ID", "ID", "NAME = 'N'"}, {"NAME", "NAME", "VAL(ID) > 0"}};
    case Tags::kLogicalKey: return {{"LOW", "SUBSTR(NAME, 4, 1) < '7'", nullptr}};
    case Tags::kLogicalKeyOneTrue: return {{"FIRST", "NAME = 'N999'", nullptr}};
    case Tags::kRecordNumber: return {{"NAMENO", "NAME + STR(RECNO(), 5)", nullptr}};
    default: return {};
  }
}

const Shape& shape();

std::string nameOf(int id) { return "N" + std::to_string(1000 - id); }

// The ID field's value as the shape stores it.
void putId(int id) {
  if (shape().fields == Fields::kTexts) {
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

// Record 5's image with a new name put back whole, as a program that edits
// record images does.
bool putRecordImage() {
  if (zr_Go(5) == 0) return false;
  std::vector<char> image(size_t(zr_RecSize()) + 1);
  if (zr_GetRecord(image.data()) == 0) return false;
  const size_t name = 1 + (shape().fields == Fields::kFoxProBinary ? 4 : 8);
  std::memcpy(image.data() + name, "GEAENDERT   ", 12);
  return zr_PutRecord(image.data()) != 0 && zr_Commit() != 0;
}

bool deleteRecord() { return zr_Go(5) != 0 && zr_Delete() != 0 && zr_Commit() != 0; }

const Operation kOperations[] = {
    {"pack", false, true, [] { return zr_Pack() != 0; }},
    {"reindex", true, true, [] { return zr_Reindex() != 0; }},
    {"tag creation", false, true, [] { return zr_IndexTag(nullptr, "NEW", "ID", 0, 0, nullptr) > 0; }},
    {"field write and commit", false, true, writeField},
    {"record image put", false, true, putRecordImage},
    {"delete", false, true, deleteRecord},
    {"append blank", false, false, [] { return zr_AppendBlank() > 0 && zr_Commit() != 0; }},
    {"append with values", false, false, appendWithValues},
    // A decryption reads every record with the key and writes it plain.
    {"decryption", false, true, [] { return zr_DbfDecrypt() != 0; }},
};

// What the work area is given before the operation.
enum class Password { kMistyped, kRight, kEmpty, kNone };
const Password kPasswords[] = {Password::kMistyped, Password::kRight, Password::kEmpty, Password::kNone};
const char* passwordName(Password p) {
  switch (p) {
    case Password::kMistyped: return "mistyped password";
    case Password::kRight: return "right password";
    case Password::kEmpty: return "empty password";
    default: return "no password";
  }
}

// The Visual FoxPro table of the shape, written by python3-dbf: argv[1] the
// file, argv[2] its field list, argv[3] "binary" or "texts".
constexpr const char* kWriteFoxProTable = R"(
import sys, dbf, datetime
from decimal import Decimal
t = dbf.Table(sys.argv[1], sys.argv[2], dbf_type='vfp')
t.open(dbf.READ_WRITE)
for i in range(1, 31):
    name = 'N%d' % (1000 - i)
    if sys.argv[3] == 'binary':
        t.append((i, name, i * 1.5, Decimal(i) / 4, datetime.datetime(2010, 5, i % 28 + 1, i % 24, 30)))
    else:
        t.append((str(i), name, 'note %d' % i))
t.close()
)";

class EngineMistypedPasswords : public BothDriversTest, public ::testing::WithParamInterface<Shape> {
 protected:
  void TearDown() override {
    zr_CloseAll();
    BothDriversTest::TearDown();
  }

  std::string tableFile() const { return path(std::string(GetParam().name) + ".dbf").string(); }

  // NAME C(12) besides the shape's ID and other fields, every record
  // scrambled with the password (set before the first append, or the whole
  // table encrypted), records 1 to `deletedFirst` deleted, with the shape's
  // tags when `withTags`; closed.
  std::string create(bool withTags = true, int deletedFirst = 0) {
    const Shape& s = GetParam();
    const std::string file = tableFile();
    if (s.foxPro) {
      writeFoxProTable(file);
      EXPECT_GT(open(file), 0);
      EXPECT_NE(zr_SetPassword(kPassword), 0);
      EXPECT_NE(zr_DbfEncrypt(), 0);
      for (int i = 1; i <= deletedFirst; ++i) {
        zr_Go(i);
        zr_Delete();
      }
    } else {
      createWithEngine(file, deletedFirst);
    }
    EXPECT_NE(zr_Commit(), 0);
    if (withTags) {
      for (const TagDefinition& tag : tagsOf(s.tags)) {
        EXPECT_GT(zr_IndexTag(nullptr, tag.name, tag.key, 0, 0, tag.condition), 0) << tag.name;
      }
    }
    EXPECT_NE(zr_Close(), 0);
    return file;
  }

  void writeFoxProTable(const std::string& file) const {
    const bool binary = GetParam().fields == Fields::kFoxProBinary;
    std::ofstream(path("write.py"), std::ios::binary) << kWriteFoxProTable;
    const std::string fields =
        binary ? "ID I; NAME C(12); WEIGHT B; PRICE Y; STAMP T" : "ID C(8); NAME C(12); NOTES M";
    EXPECT_EQ(runCommand("/usr/bin/python3 '" + path("write.py").string() + "' '" + file + "' '" + fields +
                         "' " + (binary ? "binary" : "texts") + " 2>&1"),
              "");
    if (GetParam().notes) {
      // The flag Visual FoxPro sets in a table with memo fields, which
      // python3-dbf leaves out: without it the table's texts stay plain in
      // an encryption.
      std::vector<uint8_t> bytes = readFile(file);
      bytes[28] |= 0x02;
      writeFile(file, bytes);
    }
  }

  void createWithEngine(const std::string& file, int deletedFirst) {
    const Shape& s = GetParam();
    EXPECT_GT(zr_CreateNew(file.c_str(), "P", s.type, 4), 0);
    zr_CreateField("ID", s.fields == Fields::kTexts ? "C" : "N", 8, 0);
    zr_CreateField("NAME", "C", 12, 0);
    if (s.notes) {
      zr_CreateField("NOTES", "M", 10, 0);
    }
    if (s.commaInNumber) {
      zr_CreateField("RATE", "N", 5, 1);
    }
    EXPECT_NE(zr_CreateExec(), 0);
    EXPECT_NE(zr_SetPassword(kPassword), 0);
    for (int i = 1; i <= kRows; ++i) {
      EXPECT_GT(zr_AppendBlank(), 0);
      putId(i);
      zr_PutString("NAME", nameOf(i).c_str());
      if (s.notes) {
        EXPECT_NE(zr_PutMemo("NOTES", ("note " + std::to_string(i)).c_str()), 0);
      }
      if (s.commaInNumber) {
        putCommaRate();
      }
      if (i <= deletedFirst) {
        zr_Delete();
      }
    }
  }

  // RATE's bytes "  1,5" in the current record's image.
  static void putCommaRate() {
    std::vector<char> image(size_t(zr_RecSize()) + 1);
    ASSERT_NE(zr_GetRecord(image.data()), 0);
    std::memcpy(image.data() + 1 + 8 + 12, "  1,5", 5);
    ASSERT_NE(zr_PutRecord(image.data()), 0);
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

  static void givePassword(Password password) {
    if (password == Password::kMistyped) {
      ASSERT_NE(zr_SetPassword(kMistyped), 0);
    } else if (password == Password::kRight) {
      ASSERT_NE(zr_SetPassword(kPassword), 0);
    } else if (password == Password::kEmpty) {
      ASSERT_NE(zr_SetPassword(""), 0);
    }
  }

  // Every record read with the password holds its values (record 5 may have
  // a new name); each tag holds the records its condition admits.
  void expectReadable() {
    for (int i = 1; i <= kRows; ++i) {
      ASSERT_NE(zr_Go(i), 0);
      EXPECT_EQ(idValue(), i) << "record " << i;
      const std::string name = zr_GetString("NAME");
      if (i != 5 || name != "GEAENDERT   ") {
        EXPECT_EQ(name, nameOf(i) + std::string(12 - nameOf(i).size(), ' ')) << "record " << i;
      }
      if (GetParam().notes) {
        EXPECT_EQ(memo("NOTES"), "note " + std::to_string(i));
      }
    }
    for (const TagDefinition& tag : tagsOf(GetParam().tags)) {
      std::vector<int32_t> held = walkTag(tag.name);
      std::sort(held.begin(), held.end());
      EXPECT_EQ(held, evaluatedRecords(tag.condition ? tag.condition : ".T.")) << tag.name;
    }
  }
};

const Shape& shape() { return EngineMistypedPasswords::GetParam(); }

// Every operation under every password, each from the same files: refused
// (850, every file as it was) with a password that does not decode the
// table, and with none where it would store a scrambled record again; taken
// otherwise, the table reading right afterwards.
TEST_P(EngineMistypedPasswords, OnlyThePasswordThatDecodesTheTableChangesItsRecords) {
  const std::string file = create();
  const auto before = folderBytes();
  for (const Password password : kPasswords) {
    for (const Operation& operation : kOperations) {
      if (operation.needsTags && GetParam().tags == Tags::kNone) continue;
      SCOPED_TRACE(std::string(operation.name) + ", " + passwordName(password));
      restore(before);
      ASSERT_GT(open(file), 0);
      givePassword(password);
      const bool refused = password == Password::kMistyped ||
                           (password != Password::kRight && operation.rewritesScrambled);
      clearReports();
      EXPECT_EQ(operation.run(), !refused);
      if (refused) {
        EXPECT_TRUE(reported(850));
      } else {
        EXPECT_TRUE(codes().empty()) << (reports().empty() ? "" : reports().front().text);
      }
      ASSERT_NE(zr_Close(), 0);
      if (refused) {
        EXPECT_TRUE(folderBytes() == before) << "the refused operation changed a file";
        continue;
      }
      ASSERT_GT(open(file), 0);
      ASSERT_NE(zr_SetPassword(kPassword), 0);
      expectReadable();
      ASSERT_NE(zr_Close(), 0);
      EXPECT_TRUE(codes().empty()) << (reports().empty() ? "" : reports().front().text);
    }
  }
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

// On the shapes of text fields alone without tags of their own: a table
// with number fields or memos is judged by them.
using EngineMistypedPasswordTags = EngineMistypedPasswords;

TEST_P(EngineMistypedPasswordTags, ATagWitnessesOnlyTheRecordsItHolds) {
  for (const TagShape& tagShape : kTagShapes) {
    SCOPED_TRACE(tagShape.name);
    for (const auto& entry : std::filesystem::directory_iterator(folder())) std::filesystem::remove(entry.path());
    const std::string file = create(false, tagShape.deletedFirst);
    ASSERT_GT(open(file), 0);
    ASSERT_NE(zr_SetPassword(kPassword), 0);
    ASSERT_GT(zr_IndexTag(nullptr, "SHAPE", tagShape.key, tagShape.unique ? 1 : 0, 0, tagShape.condition), 0);
    ASSERT_NE(zr_Close(), 0);
    const auto before = folderBytes();
    for (const char* password : {kMistyped, kPassword}) {
      const bool right = password == kPassword;
      if (!right && !tagShape.witnesses) continue;
      SCOPED_TRACE(right ? "right password" : "mistyped password");
      ASSERT_GT(open(file), 0);
      ASSERT_NE(zr_SetPassword(password), 0);
      if (tagShape.filter) {
        ASSERT_NE(zr_SetFilter(tagShape.filter), 0);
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

void PrintTo(const Shape& s, std::ostream* out) { *out << s.name; }

std::string shapeName(const ::testing::TestParamInfo<Shape>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Shapes, EngineMistypedPasswords, ::testing::ValuesIn(kShapes), shapeName);

std::vector<Shape> textShapesWithPlainTags() {
  std::vector<Shape> shapes;
  std::copy_if(std::begin(kShapes), std::end(kShapes), std::back_inserter(shapes), [](const Shape& s) {
    return s.fields == Fields::kTexts && !s.notes && s.tags == Tags::kPlain;
  });
  return shapes;
}

INSTANTIATE_TEST_SUITE_P(TextShapes, EngineMistypedPasswordTags, ::testing::ValuesIn(textShapesWithPlainTags()),
                         shapeName);

}  // namespace
}  // namespace mxe7_test
