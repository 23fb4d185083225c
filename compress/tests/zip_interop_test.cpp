// Independent zip programs on our archives (Info-ZIP unzip and zipinfo,
// Python's zipfile) and our reader on theirs (Info-ZIP zip, Python's zipfile).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>

#include <zlib.h>

#include "memory_stream.h"
#include "os/endian.h"
#include "test_data.h"

using namespace compress_test;
namespace fs = std::filesystem;

namespace {

struct Command {
  int status;
  std::string output;
};

// Runs the command through the shell with stderr merged into the captured output. status is the
// exit code, or -1 when popen fails or the process ends by a signal.
Command run(const std::string& command) {
  Command c{-1, {}};
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return c;
  std::array<char, 4096> buf;
  for (size_t n; (n = fread(buf.data(), 1, buf.size(), p)) > 0;) c.output.append(buf.data(), n);
  const int rc = pclose(p);
  c.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return c;
}

// Window bits -15 select raw deflate with no zlib header, as in zip entry data. The result is
// empty unless inflate reached the stream end with every input byte used; output beyond expected +
// 1 bytes cannot reach the end in one call and so gives an empty result.
std::vector<uint8_t> zlibInflate(const uint8_t* data, size_t size, size_t expected) {
  std::vector<uint8_t> out(expected + 1);
  z_stream z{};
  inflateInit2(&z, -15);
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = uInt(size);
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  const int rc = inflate(&z, Z_FINISH);
  out.resize(rc == Z_STREAM_END && z.avail_in == 0 ? z.total_out : 0);
  inflateEnd(&z);
  return out;
}

// SetUp makes a fresh temporary directory and sets process-wide library settings. The value given
// to SetCompressionPassword is the entry name in archives we write (the Python check wants
// ['Quorbin']) and the name pattern when we read. TearDown restores both settings, because tests
// change them and every later test relies on the defaults.
class ZipInterop : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/compress-interop-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    ASSERT_EQ(SetCompressionPassword("Quorbin", nullptr), 0);
    ASSERT_EQ(SetCompressionLevel(1, nullptr), 0);
  }
  void TearDown() override {
    fs::remove_all(dir_);
    SetCompressionPassword("Quorbin", nullptr);
    SetCompressionLevel(1, nullptr);
  }
  std::string path(const std::string& name) const { return (fs::path(dir_) / name).string(); }

  std::string dir_;
};

struct Input {
  const char* name;
  std::vector<uint8_t> bytes;
};

// Covers an empty input, a single byte, incompressible random bytes, text, a 100 KiB run of one
// byte and a 200000-byte mix.
std::vector<Input> inputs() {
  return {{"empty", {}},
          {"one", {'q'}},
          {"random", randomBytes(40000)},
          {"text", proseText(30000)},
          {"run", std::vector<uint8_t>(100 * 1024, 'R')},
          {"large", mixedData(200000)}};
}

// Writes every input at every level 0 to 9, checks deflated entries with zlib and each archive
// with unzip -t, and lists every archive with its raw file in a manifest so that one Python run
// checks them all at the end.
TEST_F(ZipInterop, OurArchivesAtEveryLevelPassUnzipPythonAndZlib) {
  std::string manifest;
  for (const Input& in : inputs()) {
    writeFile(path(std::string(in.name) + ".raw"), in.bytes);
    for (int level = 0; level <= 9; ++level) {
      ASSERT_EQ(SetCompressionLevel(level, nullptr), 0);
      const CallResult r = compressBytes(in.bytes);
      ASSERT_EQ(r.status, 0) << r.message;
      const std::string zip = path(std::string(in.name) + "-" + std::to_string(level) + ".zip");
      writeFile(zip, r.bytes);
      // zlib's raw inflate reads the entry data of deflated entries.
      if (os::load_le16(&r.bytes[8]) == 8) {
        // Entry data starts after the 30-byte fixed header and the name, whose length is at offset
        // 26; the extra-field length at 28 is not added, so this assumes the local header has no
        // extra field. Example: the 7-byte name "Quorbin" puts the data at 37. The compressed size
        // is read from offset 18.
        const size_t start = 30 + os::load_le16(&r.bytes[26]);
        EXPECT_EQ(zlibInflate(&r.bytes[start], os::load_le32(&r.bytes[18]), in.bytes.size()), in.bytes)
            << in.name << " level " << level;
      }
      const Command t = run("unzip -t -qq " + zip);
      EXPECT_EQ(t.status, 0) << in.name << " level " << level << ": " << t.output;
      manifest += zip + " " + path(std::string(in.name) + ".raw") + "\n";
    }
  }
  // Each line is "archive raw"; no path here contains a space, so the script's split() yields
  // exactly two fields.
  writeFile(path("manifest"), std::vector<uint8_t>(manifest.begin(), manifest.end()));
  // Python reads every archive, checks the CRC and compares the bytes.
  const std::string script =
      "import sys, zipfile\n"
      "bad = 0\n"
      "for line in open(sys.argv[1]):\n"
      "    z, raw = line.split()\n"
      "    with zipfile.ZipFile(z) as f:\n"
      "        names = f.namelist()\n"
      "        if names != ['Quorbin'] or f.testzip() is not None or f.read('Quorbin') != open(raw, 'rb').read():\n"
      "            print('mismatch', z); bad += 1\n"
      "sys.exit(1 if bad else 0)\n";
  writeFile(path("check.py"), std::vector<uint8_t>(script.begin(), script.end()));
  // The script exits 1 if any archive has the wrong name list, a bad CRC or different bytes, and
  // prints each such archive, which then shows in the failure message.
  const Command py = run("/usr/bin/python3 " + path("check.py") + " " + path("manifest"));
  EXPECT_EQ(py.status, 0) << py.output;
}

// zipinfo -v is matched by substring, so each label keeps the exact padding zipinfo puts before
// its value.
TEST_F(ZipInterop, ZipinfoShowsMethodFlagsAndAttributes) {
  struct Case {
    int level;
    const char* input;
    const char* method;
    const char* subtype;  // nullptr: no deflation line
    const char* fileType;
  };
  // Expected output per case: text stored at level 0 shows as binary while the same text deflated
  // shows as text, the single byte stays stored even at level 9, and the deflate levels map to the
  // fast, normal and maximum sub-types.
  const Case cases[] = {{0, "text", "none (stored)", nullptr, "binary"},
                        {1, "text", "deflated", "fast", "text"},
                        {6, "text", "deflated", "normal", "text"},
                        {9, "one", "none (stored)", nullptr, "text"},
                        {9, "run", "deflated", "maximum", "text"}};
  const std::vector<Input> ins = inputs();
  for (const Case& c : cases) {
    const Input* in = nullptr;
    for (const Input& i : ins)
      if (std::string(i.name) == c.input) in = &i;
    ASSERT_EQ(SetCompressionLevel(c.level, nullptr), 0);
    const std::string zip = path("info.zip");
    writeFile(zip, compressBytes(in->bytes).bytes);
    const Command info = run("zipinfo -v " + zip);
    ASSERT_EQ(info.status, 0) << info.output;
    const std::string& o = info.output;
    const std::string label = std::to_string(c.level) + "/" + c.input;
    EXPECT_NE(o.find("compression method:                             " + std::string(c.method)), std::string::npos)
        << label << "\n" << o;
    if (c.subtype) {
      EXPECT_NE(o.find("compression sub-type (deflation):               " + std::string(c.subtype)), std::string::npos)
          << label << "\n" << o;
    }
    EXPECT_NE(o.find("apparent file type:                             " + std::string(c.fileType)), std::string::npos)
        << label << "\n" << o;
    // Every case must show an MS-DOS host, attribute 0x20 (arc) and no data descriptor.
    EXPECT_NE(o.find("MS-DOS, OS/2 or NT FAT"), std::string::npos) << o;
    EXPECT_NE(o.find("MS-DOS file attributes (20 hex):                arc"), std::string::npos) << o;
    EXPECT_NE(o.find("extended local header:                          no"), std::string::npos) << o;
  }
}

TEST_F(ZipInterop, NamesAreStoredInTheOemCodePage) {
  // The comment gives these bytes as cp1252; the archive must hold the name in the OEM code page.
  ASSERT_EQ(SetCompressionPassword("M\xFCller \xC4pfel", nullptr), 0);  // cp1252 u and A umlaut
  writeFile(path("name.zip"), compressBytes(proseText(100)).bytes);
  const std::string script =
      "import sys, zipfile\n"
      "print(zipfile.ZipFile(sys.argv[1]).namelist()[0].encode('utf-8').hex())\n";
  writeFile(path("name.py"), std::vector<uint8_t>(script.begin(), script.end()));
  // Python decodes names of MS-DOS hosts as code page 437 and prints the name's UTF-8 bytes in
  // hex, which the expected string must equal.
  const Command py = run("/usr/bin/python3 " + path("name.py") + " " + path("name.zip"));
  ASSERT_EQ(py.status, 0) << py.output;
  // Python reads names of MS-DOS hosts as code page 437, which agrees with 850 on these letters.
  EXPECT_EQ(py.output, "4dc3bc6c6c657220c3847066656c\n");
}

// Archives made by Info-ZIP zip are read back with the pattern given through
// SetCompressionPassword. "NOTES.TXT" expects names to match regardless of case, "*" expects every
// entry concatenated in directory order (noise first in c.zip), and "-" is the name zip gives to
// data read from stdin.
TEST_F(ZipInterop, WeReadInfoZipArchives) {
  const std::vector<uint8_t> text = proseText(60000), noise = randomBytes(30000);
  writeFile(path("notes.txt"), text);
  writeFile(path("noise.bin"), noise);
  struct Case {
    const char* what;
    std::string command;
    const char* pattern;
    std::vector<uint8_t> expected;
  };
  std::vector<uint8_t> both = noise;
  both.insert(both.end(), text.begin(), text.end());
  const std::string cd = "cd " + dir_ + " && ";
  const Case cases[] = {
      {"stored", cd + "zip -q -0 a.zip notes.txt", "notes.txt", text},
      {"deflated -6 with extra fields", cd + "zip -q -6 b.zip notes.txt noise.bin", "NOTES.TXT", text},
      {"deflated -9, both entries in directory order", cd + "zip -q -9 c.zip noise.bin notes.txt", "*", both},
      {"archive and entry comments",
       cd + "zip -q d.zip notes.txt && echo 'archive comment' | zip -q -z d.zip && printf 'entry comment\\n' | zip -q -c d.zip notes.txt",
       "notes.txt", text},
      {"streamed with a data descriptor", cd + "cat notes.txt | zip -q - - | cat > e.zip", "-", text},
      {"without extra fields", cd + "zip -q -X f.zip notes.txt", "notes.txt", text},
  };
  // files[i] must name the archive that cases[i] creates.
  const char* files[] = {"a.zip", "b.zip", "c.zip", "d.zip", "e.zip", "f.zip"};
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const Command made = run(c.command);
    ASSERT_EQ(made.status, 0) << c.what << ": " << made.output;
    ASSERT_EQ(SetCompressionPassword(c.pattern, nullptr), 0);
    // The last archive read ("f.zip") leaves the pattern "notes.txt" set until TearDown restores
    // it.
    const CallResult r = uncompressBytes(readFile(path(files[i])));
    EXPECT_EQ(r.status, 0) << c.what << ": " << r.kind << " " << r.message;
    EXPECT_EQ(r.bytes, c.expected) << c.what;
  }
  // The data-descriptor entry really carries flag bit 3.
  const Command info = run("zipinfo -v " + path("e.zip"));
  EXPECT_NE(info.output.find("extended local header:                          yes"), std::string::npos) << info.output;
}

TEST_F(ZipInterop, WeReadPythonArchives) {
  const std::vector<uint8_t> text = tableRecords(80000);
  writeFile(path("data.bin"), text);
  const std::string script =
      "import sys, zipfile\n"
      "data = open(sys.argv[1] + '/data.bin', 'rb').read()\n"
      "for name, method, level in [('s.zip', zipfile.ZIP_STORED, None), ('d1.zip', zipfile.ZIP_DEFLATED, 1),\n"
      "                            ('d9.zip', zipfile.ZIP_DEFLATED, 9)]:\n"
      "    with zipfile.ZipFile(sys.argv[1] + '/' + name, 'w', method, compresslevel=level) as z:\n"
      "        z.writestr('Quorbin', data)\n"
      "        z.comment = b'made by python'\n";
  writeFile(path("make.py"), std::vector<uint8_t>(script.begin(), script.end()));
  // Python writes one stored and two deflated archives, at levels 1 and 9, each with an archive
  // comment; the stored case passes compresslevel None.
  const Command made = run("/usr/bin/python3 " + path("make.py") + " " + dir_);
  ASSERT_EQ(made.status, 0) << made.output;
  // The read pattern is still "Quorbin" from SetUp, the name Python gave each entry.
  for (const char* f : {"s.zip", "d1.zip", "d9.zip"}) {
    const CallResult r = uncompressBytes(readFile(path(f)));
    EXPECT_EQ(r.status, 0) << f << ": " << r.message;
    EXPECT_EQ(r.bytes, text) << f;
  }
}

}  // namespace
