// A table's compound index written by this code, read back by an
// independent reader (Perl's XBase::Index): every tag lists its keys in the
// same order with the same record numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "cdx/index/cdx_bag.h"
#include "cdx/index/cdx_tag_build.h"
#include "core/index/external_sort.h"
#include "core/index/key_encoding.h"
#include "os/endian.h"
#include "os/file.h"

#ifndef CDX_LIST_SCRIPT
#error CDX_LIST_SCRIPT must name the listing script
#endif

namespace mxe::cdx {
namespace {

// The trailing comments give each column's width and type in the table writeDbf makes.
struct Row {
  std::string name;  // 20
  double amount;     // N(10,2)
  int32_t julian;    // D
  std::string code;  // 5
};

// A fixed seed makes the rows the same on every run. Names draw their first two letters from A to
// C, so many keys share prefixes. Amounts run from -10000.00 to 9999.99, and codes take only 900
// values among the rows, so the unique tag drops duplicates.
std::vector<Row> makeRows(size_t n) {
  std::mt19937 rng(42);
  std::vector<Row> rows;
  for (size_t i = 0; i < n; ++i) {
    std::string name;
    size_t len = 2 + rng() % 14;
    for (size_t k = 0; k < len; ++k) name += char('A' + rng() % (k < 2 ? 3 : 26));
    double amount = double(int(rng() % 2000000) - 1000000) / 100.0;
    int32_t julian = 2433283 + int32_t(rng() % 29000);  // 1950 to 2029
    std::string code = "C" + std::to_string(1000 + rng() % 900);
    rows.push_back({name, amount, julian, code});
  }
  return rows;
}

std::string pad(std::string s, size_t n) {
  // Blank padding to a fixed width, as both the table's character fields and the text keys need.
  s.resize(n, ' ');
  return s;
}

// 8-digit CCYYMMDD of a julian day number.
std::string dateText(int32_t julian) {
  // Integer conversion from a julian day to the Gregorian calendar. For julian 2433283: a =
  // 2465327, b = 67, c = 18203, d = 49, e = 306, m = 10, giving day 1, month 1, year 1950, so the
  // text is "19500101".
  int64_t a = julian + 32044, b = (4 * a + 3) / 146097, c = a - 146097 * b / 4;
  int64_t d = (4 * c + 3) / 1461, e = c - 1461 * d / 4, m = (5 * e + 2) / 153;
  int64_t day = e - (153 * m + 2) / 5 + 1, month = m + 3 - 12 * (m / 10), year = 100 * b + d - 4800 + m / 10;
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04lld%02lld%02lld", (long long)year, (long long)month, (long long)day);
  return buf;
}

void writeDbf(const std::filesystem::path& path, const std::vector<Row>& rows) {
  struct Field {
    const char* name;
    char type;
    uint8_t length, decimals;
  } fields[] = {{"NAME", 'C', 20, 0}, {"AMOUNT", 'N', 10, 2}, {"BORN", 'D', 8, 0}, {"CODE", 'C', 5, 0}};
  // A 32-byte table header, one 32-byte descriptor for each of the four fields and a terminator
  // byte give 161. A record is one deletion-flag byte plus 20 + 10 + 8 + 5, which is 44.
  uint16_t headerLength = 32 + 32 * 4 + 1, recordLength = 1 + 20 + 10 + 8 + 5;
  std::string out(headerLength, '\0');
  out[0] = 0x03;
  out[1] = 126;
  out[2] = 12;
  out[3] = 12;
  os::store_le32(reinterpret_cast<uint8_t*>(&out[4]), uint32_t(rows.size()));
  os::store_le16(reinterpret_cast<uint8_t*>(&out[8]), headerLength);
  os::store_le16(reinterpret_cast<uint8_t*>(&out[10]), recordLength);
  for (int i = 0; i < 4; ++i) {
    char* f = &out[32 + 32 * i];
    std::strcpy(f, fields[i].name);
    // In each descriptor, byte 11 holds the field type, byte 16 its length and byte 17 its
    // decimals.
    f[11] = fields[i].type;
    f[16] = char(fields[i].length);
    f[17] = char(fields[i].decimals);
  }
  out[headerLength - 1] = 0x0D;
  for (const auto& r : rows) {
    char amount[16];
    std::snprintf(amount, sizeof amount, "%10.2f", r.amount);
    // The leading blank is the deletion flag of a live record, and the fields follow at exactly
    // the widths declared above.
    out += " " + pad(r.name, 20) + amount + dateText(r.julian) + pad(r.code, 5);
  }
  // The byte that ends the table's data.
  out += '\x1A';
  os::writeFileReplacing(path, out);
}

using Listing = std::vector<std::pair<std::string, uint32_t>>;

Listing listTag(const std::filesystem::path& cdx, const std::filesystem::path& dbf, const std::string& tag,
                const std::string& type) {
  // Standard error is merged in so that a failing script's messages arrive as lines without a tab.
  std::string command = "/usr/bin/perl '" CDX_LIST_SCRIPT "' '" + cdx.string() + "' '" + dbf.string() + "' " + tag +
                        (type.empty() ? "" : " " + type) + " 2>&1";
  Listing out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char line[512];
  while (fgets(line, sizeof line, pipe)) {
    std::string s(line);
    if (!s.empty() && s.back() == '\n') s.pop_back();
    // The last tab splits a line, so only the record number has to follow it.
    auto tab = s.rfind('\t');
    if (tab == std::string::npos) {
      // A line with no tab is kept with record 0, so the size or record checks fail and show it.
      out.push_back({"unexpected: " + s, 0});
      continue;
    }
    out.push_back({s.substr(0, tab), uint32_t(std::stoul(s.substr(tab + 1)))});
  }
  pclose(pipe);
  return out;
}

std::vector<uint8_t> numberKey(double v) {
  // Numeric keys are 8 bytes made by doubleToKey; the expected order later is the plain byte order
  // of these keys.
  std::vector<uint8_t> k(8);
  index::doubleToKey(k.data(), v);
  return k;
}

struct TagPlan {
  std::string name;
  uint16_t keyLength;
  bool unique;
  bool descending;
  std::string type;  // field type handed to the reader, empty: from the table
  std::function<std::vector<uint8_t>(const Row&)> key;
  std::function<std::string(const std::vector<uint8_t>&)> shown;  // the reader's text of a key
  // True builds the tag with ExternalSort and TagBuilder, false adds keys one at a time through
  // CdxTag.
  bool build;        // bottom-up from the sort, else key by key
};

TEST(CdxInterop, XBaseIndexListsEveryTagInOurOrder) {
  auto folder = std::filesystem::temp_directory_path() / ("cdx_interop_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  auto dbfPath = folder / "people.dbf", cdxPath = folder / "people.cdx";
  std::vector<Row> rows = makeRows(4000);
  writeDbf(dbfPath, rows);

  auto text = [](const std::string& s, size_t n) {
    std::string p = pad(s, n);
    return std::vector<uint8_t>(p.begin(), p.end());
  };
  auto trimmed = [](const std::vector<uint8_t>& k) {
    std::string s(k.begin(), k.end());
    return s.erase(s.find_last_not_of(' ') + 1);
  };
  auto number = [](const std::vector<uint8_t>& k) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.15g", index::keyToDouble(k.data()));
    return std::string(buf);
  };
  std::vector<TagPlan> plans = {
      {"NAME", 20, false, false, "", [&](const Row& r) { return text(r.name, 20); }, trimmed, false},
      {"NAMEB", 20, false, false, "", [&](const Row& r) { return text(r.name, 20); }, trimmed, true},
      {"AMOUNT", 8, false, false, "", [](const Row& r) { return numberKey(r.amount); }, number, true},
      {"BORN", 8, false, false, "N", [](const Row& r) { return numberKey(r.julian); }, number, false},
      {"NAMEDESC", 20, false, true, "", [&](const Row& r) { return text(r.name, 20); }, trimmed, false},
      {"CODE", 5, true, false, "", [&](const Row& r) { return text(r.code, 5); }, trimmed, false},
  };
  // Expression texts for the tag headers, matched to plans by index; NAMEB and NAMEDESC reuse
  // "NAME" because they key the same field.
  const char* keyTexts[] = {"NAME", "NAME", "AMOUNT", "BORN", "NAME", "CODE"};

  {
    os::File handle = os::File::open(cdxPath, os::Access::ReadWrite, os::Share::Exclusive,
                                     os::Disposition::CreateOrTruncate);
    index::OsPageFile pages(handle);
    CdxIndexFile file(pages);
    CdxBag::createCompound(file);
    CdxBag bag(file);
    for (size_t t = 0; t < plans.size(); ++t) {
      const TagPlan& plan = plans[t];
      TagDefinition def;
      def.keyLength = plan.keyLength;
      def.keyText = keyTexts[t];
      def.unique = plan.unique;
      def.descending = plan.descending;
      def.maxRecord = uint32_t(rows.size());
      uint32_t header = bag.addTag(plan.name, def);
      // Eight-byte numeric keys use fill byte 0 and text keys use a blank, chosen here by key
      // length alone.
      uint8_t fill = plan.keyLength == 8 ? 0 : ' ';
      if (plan.build) {
        index::SortOptions options;
        options.keyLength = plan.keyLength;
        options.runBufferBytes = 4096;  // several runs through the temporary file
        index::ExternalSort sort(options, rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
          uint8_t number[4];
          // The record number rides after the key as 4 little-endian bytes and is read back at
          // item + keyLength.
          os::store_le32(number, uint32_t(i + 1));
          sort.add(plan.key(rows[i]).data(), number);
        }
        // Nodes are placed from the page after the tag's header and pool, where addTag put the
        // empty root leaf, and the root is stored in the header only once finish() returns it.
        TagBuilder builder(file, header + 2 * kPageSize, plan.keyLength, fill, uint32_t(rows.size()), plan.unique);
        while (const uint8_t* item = sort.next()) builder.add(item, os::load_le32(item + plan.keyLength));
        setTagRoot(file, header, builder.finish());
      } else {
        CdxTag tag(file, header, fill);
        for (size_t i = 0; i < rows.size(); ++i) tag.addKey(plan.key(rows[i]), uint32_t(i + 1));
        ASSERT_TRUE(tag.flush(true));
      }
    }
    ASSERT_TRUE(bag.flush(true));
    // The file was opened with exclusive sharing, so it is closed before the reader opens it.
    handle.close();
  }

  for (const TagPlan& plan : plans) {
    // Expected: keys in byte order, equal keys by record; a unique tag keeps the first record of a key.
    std::vector<std::pair<std::vector<uint8_t>, uint32_t>> expected;
    for (size_t i = 0; i < rows.size(); ++i) expected.push_back({plan.key(rows[i]), uint32_t(i + 1)});
    std::sort(expected.begin(), expected.end());
    // After sorting, the first of equal keys has the lowest record, and std::unique keeps that
    // one.
    if (plan.unique)
      expected.erase(std::unique(expected.begin(), expected.end(),
                                 [](const auto& a, const auto& b) { return a.first == b.first; }),
                     expected.end());
    Listing want;
    for (const auto& [key, record] : expected) want.push_back({plan.shown(key), record});
    Listing got = listTag(cdxPath, dbfPath, plan.name, plan.type);
    // When the counts differ, the first line the reader printed is shown, which holds its error
    // text if the script failed.
    ASSERT_EQ(got.size(), want.size()) << plan.name << (got.empty() ? "" : ": " + got.front().first);
    for (size_t i = 0; i < got.size(); ++i) {
      ASSERT_EQ(got[i].second, want[i].second) << plan.name << " entry " << i;
      // Numeric keys are compared as doubles, because the reader's text of a number need not match
      // the %.15g text here.
      if (plan.keyLength == 8)
        ASSERT_DOUBLE_EQ(std::stod(got[i].first), std::stod(want[i].first)) << plan.name << " entry " << i;
      else
        ASSERT_EQ(got[i].first, want[i].first) << plan.name << " entry " << i;
    }
  }
  // Only reached when every check passes; a failed ASSERT returns earlier and leaves the folder in
  // place.
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace mxe::cdx
