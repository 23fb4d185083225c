#include "os/code_page.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace os {
namespace {

// Python's codecs are the oracle. cp1252's five undefined bytes are given the
// C1 code points of the same number, the mapping this component documents.
const char* kOraclePrelude = R"PY(
undefined = {0x81, 0x8D, 0x8F, 0x90, 0x9D}
def dec(b, cp):
    if cp == 'cp1252' and b in undefined: return chr(b)
    return bytes([b]).decode(cp)
def enc(ch, cp):
    if len(ch) != 1: return None
    if cp == 'cp1252' and ord(ch) in undefined: return ord(ch)
    try:
        e = ch.encode(cp)
    except UnicodeEncodeError:
        return None
    return e[0]
def case_table(cp, f):
    out = []
    for b in range(256):
        m = enc(f(dec(b, cp)), cp)
        out.append(b if m is None else m)
    return out
def conversion(src, dst):
    return [-1 if enc(dec(b, src), dst) is None else enc(dec(b, src), dst) for b in range(256)]
)PY";

// Runs /usr/bin/python3 on the prelude plus `body`; each output line is one
// list of whitespace-separated integers.
std::vector<std::vector<int>> oracle(const std::string& body) {
  char scriptPath[] = "/tmp/os_code_page_oracle_XXXXXX.py";
  int fd = mkstemps(scriptPath, 3);
  if (fd < 0) return {};
  std::string script = std::string(kOraclePrelude) + body;
  bool written = write(fd, script.data(), script.size()) == ssize_t(script.size());
  close(fd);
  std::string command = std::string("/usr/bin/python3 ") + scriptPath;
  FILE* pipe = written ? popen(command.c_str(), "r") : nullptr;
  if (!pipe) unlink(scriptPath);
  if (!pipe) return {};
  std::string output;
  char buffer[4096];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  pclose(pipe);
  unlink(scriptPath);
  std::vector<std::vector<int>> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    std::istringstream values(line);
    lines.emplace_back();
    for (int v; values >> v;) lines.back().push_back(v);
  }
  return lines;
}

std::string allBytes() {
  std::string s;
  for (int c = 0; c < 256; ++c) s.push_back(char(c));
  return s;
}

TEST(OsCodePage, CaseTablesFollowUnicodeSimpleMapping) {
  auto expected = oracle(R"PY(
for cp in ("cp1252", "cp850"):
    print(*case_table(cp, str.upper))
    print(*case_table(cp, str.lower))
)PY");
  ASSERT_EQ(expected.size(), 4u);
  const ByteTable* tables[] = {&upperTable(CodePage::Ansi), &lowerTable(CodePage::Ansi),
                               &upperTable(CodePage::Oem), &lowerTable(CodePage::Oem)};
  for (size_t t = 0; t < 4; ++t) {
    ASSERT_EQ(expected[t].size(), 256u);
    for (int c = 0; c < 256; ++c) EXPECT_EQ((*tables[t])[c], expected[t][c]) << "table " << t << " byte " << c;
  }
  // The text functions use the same tables.
  EXPECT_EQ(toUpper("stra\xDF" "e \xFF\x9A\xE4"), "STRA\xDF" "E \x9F\x8A\xC4");  // ß has no capital
  EXPECT_EQ(toLower("\x84\x8E", CodePage::Oem), "\x84\x84");
}

TEST(OsCodePage, AnsiOemConversionKeepsWhatBothPagesHave) {
  auto expected = oracle(R"PY(
print(*conversion("cp1252", "cp850"))
print(*conversion("cp850", "cp1252"))
)PY");
  ASSERT_EQ(expected.size(), 2u);
  const ByteTable* tables[] = {&ansiToOemTable(), &oemToAnsiTable()};
  for (size_t t = 0; t < 2; ++t) {
    ASSERT_EQ(expected[t].size(), 256u);
    for (int c = 0; c < 256; ++c) {
      if (expected[t][c] >= 0) {
        EXPECT_EQ((*tables[t])[c], expected[t][c]) << "table " << t << " byte " << c;
      } else {
        EXPECT_LT((*tables[t])[c], 0x80) << "no ASCII stand-in, table " << t << " byte " << c;
      }
    }
  }
  EXPECT_EQ(ansiToOem("M\xFCller \x8A"), "M\x81ller S");
  EXPECT_EQ(oemToAnsi("M\x81ller \xB3"), "M\xFCller |");
  EXPECT_EQ(oemToAnsi(ansiToOem("\xC4\xD6\xDC\xE4\xF6\xFC\xDF")), "\xC4\xD6\xDC\xE4\xF6\xFC\xDF");
}

TEST(OsCodePage, Utf8RoundTripOfEveryByte) {
  auto expected = oracle(R"PY(
for b in range(256):
    print(*dec(b, "cp1252").encode("utf-8"))
)PY");
  ASSERT_EQ(expected.size(), 256u);
  for (int c = 0; c < 256; ++c) {
    std::string utf8;
    for (int v : expected[c]) utf8.push_back(char(v));
    EXPECT_EQ(ansiToUtf8(std::string(1, char(c))), utf8) << "byte " << c;
  }
  EXPECT_EQ(utf8ToAnsi(ansiToUtf8(allBytes())), allBytes());
}

TEST(OsCodePage, Utf8WithoutAnsiByteOrMalformedBecomesQuestionMark) {
  struct Case {
    const char* utf8;
    const char* ansi;
  } cases[] = {
      {"\xE2\x82\xAC", "\x80"},         // euro sign
      {"\xCE\xA9", "?"},                // Greek omega: no cp1252 byte
      {"\xF0\x9F\x98\x80x", "?x"},      // four-byte character
      {"a\xC3", "a?"},                  // cut short at the end
      {"\xC3(", "?("},                  // lead byte without continuation
      {"\xC0\x80", "??"},               // overlong encodings are refused
      {"\xED\xA0\x80", "?"},            // UTF-16 surrogate
      {"\x80x", "?x"},                  // lone continuation byte
      {"\xC2\x80", "?"},                // U+0080 is not cp1252's 0x80
      {"\xC2\x81", "\x81"},             // but U+0081 is 0x81
  };
  for (const Case& c : cases) EXPECT_EQ(utf8ToAnsi(c.utf8), c.ansi) << c.utf8;
}

TEST(OsCodePage, CompareIgnoringCase) {
  struct Case {
    const char* a;
    const char* b;
    CodePage page;
    int sign;
  } cases[] = {
      {"customer", "CUSTOMER", CodePage::Ansi, 0},
      {"\xE4rger", "\xC4RGER", CodePage::Ansi, 0},  // äRGER in cp1252
      {"\x84rger", "\x8ERGER", CodePage::Oem, 0},   // the same in cp850
      {"\xE4", "\xC4", CodePage::Oem, 1},           // cp850's 0xE4 is õ, not ä
      {"ab", "abc", CodePage::Ansi, -1},
      {"b", "A", CodePage::Ansi, 1},
      {"\xFF", "Z", CodePage::Ansi, 1},             // bytes compare unsigned
  };
  for (const Case& c : cases) {
    int r = compareIgnoringCase(c.a, c.b, c.page);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " " << c.b;
    EXPECT_EQ(equalsIgnoringCase(c.a, c.b, c.page), c.sign == 0);
  }
}

}  // namespace
}  // namespace os
