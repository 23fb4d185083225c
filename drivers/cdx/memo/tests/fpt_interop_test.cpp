// FoxPro tables shared with an independent implementation: memos we write
// into their DBF and FPT files are read by python3-dbf and python3-dbfread,
// and memos python3-dbf writes are read by us (cp1252 umlauts included).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "fpt_test_support.h"
#include "os/endian.h"

namespace mxe::cdx::fpt::test {
namespace {

using mxe::test::TempFolder;

// Writes the script into the folder and runs it with standard error merged into the output, so a
// Python traceback shows up in the compared text; an empty result means the script ran cleanly.
std::string runPython(const TempFolder& folder, const std::string& script) {
  const std::string scriptPath = folder.file("oracle.py");
  std::ofstream(scriptPath) << script;
  std::string out;
  FILE* pipe = popen(("/usr/bin/python3 " + scriptPath + " 2>&1").c_str(), "r");
  // A popen failure returns a text that no expectation matches, so the test fails visibly.
  if (!pipe) return "popen failed";
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
  pclose(pipe);
  return out;
}

// Lowercase hex, two digits per byte, the same form as Python's bytes.hex(), so texts are compared
// byte for byte whatever the console encoding.
std::string hexOf(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : bytes) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}

// A DBF file in memory, enough to find and change one field of a record.
struct DbfImage {
  explicit DbfImage(std::string p) : path(std::move(p)), bytes(mxe::test::readFile(path)) {}

  // Returns a pointer into the in-memory record and the field's width, or nullptr when no field
  // has that name; record numbers start at 1.
  uint8_t* field(int record, const std::string& name, uint16_t* length) {
    // Header length and record length are little-endian 16-bit values at bytes 8 and 10 of the DBF
    // header.
    const size_t headerLength = os::load_le16(bytes.data() + 8);
    const size_t recordLength = os::load_le16(bytes.data() + 10);
    // Byte 0 of each record is the deletion flag, so the first field starts at 1.
    size_t offset = 1;
    // Field descriptors are 32 bytes each from offset 32 and end at a 0x0D byte or at the header
    // length.
    for (size_t at = 32; at + 32 <= headerLength && bytes[at] != 0x0D; at += 32) {
      // The name is compared as a zero-terminated string from the descriptor's start; byte 16 of
      // the descriptor holds the field width.
      if (std::string(reinterpret_cast<const char*>(bytes.data() + at)) == name) {
        *length = bytes[at + 16];
        return bytes.data() + headerLength + size_t(record - 1) * recordLength + offset;
      }
      offset += bytes[at + 16];
    }
    return nullptr;
  }
  MemoField memo(int record, const std::string& name) {
    uint16_t length = 0;
    uint8_t* at = field(record, name, &length);
    // Tables whose version byte is 0x30 keep 4-byte binary memo references, all others decimal
    // text.
    return {at, length, bytes[0] == 0x30};
  }
  // Writes the whole image back, which is how references set through memo() reach the table on
  // disk.
  void save() const {
    os::File file = os::File::open(path, os::Access::ReadWrite, os::Share::DenyNone);
    file.writeAt(0, bytes.data(), bytes.size());
  }

  std::string path;
  std::vector<uint8_t> bytes;
};

// cp1252 texts: umlauts, a line break, one longer than several blocks.
const std::vector<std::string> kTexts = {
    "Gr\xFC\xDF" "e aus K\xF6ln, \xC4rger \xFC" "ber \xD6l",
    "zwei\r\nZeilen",
    std::string(700, 'x') + " Ende",
};

// The Python dbf library creates the table with three records whose memo fields are empty; any
// printed output counts as a failure.
std::string createTable(const TempFolder& folder, const std::string& name, const char* dbfType) {
  const std::string path = folder.file(name);
  const std::string out = runPython(folder,
                                    "import dbf\n"
                                    "t = dbf.Table('" + path + "', 'name C(10); notes M', dbf_type='" + dbfType +
                                        "', codepage='cp1252')\n"
                                        "t.open(dbf.READ_WRITE)\n"
                                        "for i in range(3): t.append(('r%d' % i,))\n"
                                        "t.close()\n");
  EXPECT_EQ(out, "");
  return path;
}

// Writes kTexts into the table's memo field through our memo file.
void writeOurMemos(const std::string& tablePath, bool createNewFile) {
  const std::string memoPath = memoFileName(tablePath);
  auto storage = openStorage(memoPath);
  // With createNewFile the memo file the library made is replaced by a fresh one of 64-byte
  // blocks; otherwise memos are added to the library's own file.
  FptFile memo = createNewFile ? FptFile::create(*storage, 64, true, memoPath) : FptFile::open(*storage, true, memoPath);
  DbfImage table(tablePath);
  // Records 1 to 3 get kTexts 0 to 2 in order, matching the readers' output lines.
  for (size_t i = 0; i < kTexts.size(); ++i)
    ASSERT_EQ(memo.write(table.memo(int(i) + 1, "NOTES"), bytesOf(kTexts[i]), false, nullptr),
              WriteResult::FieldChanged);
  // A rewrite in place and one that moves, as an editing user makes them.
  ASSERT_EQ(memo.write(table.memo(1, "NOTES"), bytesOf(kTexts[0].substr(0, 10)), false, nullptr),
            WriteResult::FieldChanged);
  // Record 1 ends holding the full first text again, so the expected output is the same as without
  // the rewrites.
  ASSERT_EQ(memo.write(table.memo(1, "NOTES"), bytesOf(kTexts[0]), false, nullptr), WriteResult::FieldChanged);
  // Without this save the references exist only in memory and the readers would see empty memos.
  table.save();
}

// One hex line per text, in record order, as both scripts print them.
std::string expectedHexLines() {
  std::string lines;
  for (const std::string& text : kTexts) lines += hexOf(text) + "\n";
  return lines;
}

TEST(FptInterop, TheirReadersReadOurMemos) {
  struct Case {
    const char* dbfType;
    bool createNewFile;
  } cases[] = {{"fp", false}, {"fp", true}, {"vfp", true}};
  for (const Case& c : cases) {
    TempFolder folder;
    const std::string tablePath = createTable(folder, "people.dbf", c.dbfType);
    // Its memo file, named in small letters, is found whatever case is asked for.
    ASSERT_EQ(memoFileName(folder.file("PEOPLE.DBF")), folder.file("people.fpt"));
    // A failed ASSERT inside writeOurMemos ends only the helper, so the readers below still run
    // and show the mismatch.
    writeOurMemos(tablePath, c.createNewFile);

    EXPECT_EQ(runPython(folder, "import dbf\n"
                                "t = dbf.Table('" + tablePath + "', codepage='cp1252')\n"
                                "t.open()\n"
                                "for r in t: print(r.notes.encode('cp1252').hex())\n"),
              expectedHexLines())
        << c.dbfType << " " << c.createNewFile;
    EXPECT_EQ(runPython(folder, "import dbfread\n"
                                "for r in dbfread.DBF('" + tablePath + "', encoding='cp1252'):\n"
                                "    print(r['NOTES'].encode('cp1252').hex())\n"),
              expectedHexLines())
        << c.dbfType << " " << c.createNewFile;
  }
}

TEST(FptInterop, WeReadTheirMemos) {
  for (const char* dbfType : {"fp", "vfp"}) {
    TempFolder folder;
    // The mixed-case name checks that memoFileName finds the memo file the library created beside
    // it.
    const std::string tablePath = folder.file("Theirs.DBF");
    std::string script =
        "import dbf\n"
        "t = dbf.Table('" + tablePath + "', 'name C(10); notes M', dbf_type='" + dbfType + "', codepage='cp1252')\n"
        "t.open(dbf.READ_WRITE)\n";
    for (const std::string& text : kTexts) script += "t.append(('x', bytes.fromhex('" + hexOf(text) + "').decode('cp1252')))\n";
    // A fourth record with an empty memo, read back below as no memo at all.
    script += "t.append(('empty', ''))\nt.close()\n";
    ASSERT_EQ(runPython(folder, script), "");

    const std::string memoPath = memoFileName(tablePath);
    ASSERT_TRUE(os::fileExists(memoPath)) << memoPath;
    auto storage = openStorage(memoPath);
    FptFile memo = FptFile::open(*storage, true, memoPath);
    DbfImage table(tablePath);
    for (size_t i = 0; i < kTexts.size(); ++i) {
      EXPECT_EQ(memo.readText(table.memo(int(i) + 1, "NOTES"), 0, nullptr), kTexts[i]) << dbfType << " " << i;
      // Each text memo the library wrote reports kind 2, as our own text memos do.
      EXPECT_EQ(memo.binaryKind(table.memo(int(i) + 1, "NOTES")), 2);
    }
    // Record 4's empty memo gives no value at all rather than an empty string.
    EXPECT_FALSE(memo.readText(table.memo(4, "NOTES"), 0, nullptr)) << dbfType;
  }
}

}  // namespace
}  // namespace mxe::cdx::fpt::test
