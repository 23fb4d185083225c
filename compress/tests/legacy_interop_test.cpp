// Shrunk and imploded entries made by small encoders here: Info-ZIP's unzip
// must accept them (so the encoders are right) and our reader must expand
// them to the original bytes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <unordered_map>

#include "buffer_codecs.h"
#include "legacy_archive.h"
#include "test_data.h"
#include "zip_reader.h"

using namespace compress_test;
namespace fs = std::filesystem;

namespace {

// LZW as the shrink method writes it: 9-bit codes growing to 13 with the
// control code 256, 1. Once the table is full the next code is sent as a
// single literal followed by a partial clear (256, 2), so that no freed code
// is a pending prefix. The clear frees every code up to the last one defined
// that is no other code's prefix, as Info-ZIP's unshrink does.
std::vector<uint8_t> shrink(const std::vector<uint8_t>& data) {
  constexpr size_t kCodes = 8192;
  constexpr uint16_t kFree = 0xFFFF;
  std::vector<uint16_t> parent(kCodes, kFree);
  std::vector<uint8_t> value(kCodes);
  std::unordered_map<uint32_t, uint16_t> dict;
  BitSink out;
  if (data.empty()) return out.bytes();
  unsigned codeSize = 9;
  size_t nextFree = 257, lastDefined = 256;
  bool full = false;
  const auto findFree = [&] {
    while (nextFree < kCodes && parent[nextFree] != kFree) ++nextFree;
  };
  uint32_t w = data[0];
  for (size_t i = 1; i <= data.size(); ++i) {
    if (i < data.size() && !full) {
      const auto it = dict.find(w << 8 | data[i]);
      if (it != dict.end()) {
        w = it->second;
        continue;
      }
    }
    out.put(w, codeSize);
    if (i == data.size()) break;
    const uint8_t c = data[i];
    if (full) {
      out.put(256, codeSize);
      out.put(2, codeSize);
      std::vector<bool> hasChild(kCodes);
      for (size_t k = 257; k <= lastDefined; ++k)
        if (parent[k] != kFree && parent[k] > 256) hasChild[parent[k]] = true;
      for (size_t k = 257; k <= lastDefined; ++k)
        if (!hasChild[k] && parent[k] != kFree) {
          dict.erase(uint32_t(parent[k]) << 8 | value[k]);
          parent[k] = kFree;
        }
      nextFree = 257;
      lastDefined = 256;
      full = false;
    }
    findFree();
    parent[nextFree] = uint16_t(w);
    value[nextFree] = c;
    dict[w << 8 | c] = uint16_t(nextFree);
    lastDefined = nextFree;
    findFree();
    if (nextFree >= (size_t(1) << codeSize) && codeSize < 13) {
      out.put(256, codeSize);
      out.put(1, codeSize);
      ++codeSize;
    }
    full = nextFree >= kCodes;
    w = c;
  }
  return out.bytes();
}

// Implode with fixed complete Shannon-Fano trees and greedy matching.
struct Tree {
  std::vector<uint8_t> lengths;
  std::vector<uint32_t> codes;
  explicit Tree(std::vector<uint8_t> l) : lengths(std::move(l)), codes(lengths.size()) {
    // Canonical codes: shorter first, then by symbol.
    uint32_t code = 0;
    for (unsigned len = 1; len <= 16; ++len) {
      for (size_t s = 0; s < lengths.size(); ++s)
        if (lengths[s] == len) codes[s] = code++;
      code <<= 1;
    }
  }
  void describe(BitSink& out) const {
    std::vector<uint8_t> bytes;
    for (size_t s = 0; s < lengths.size();) {
      size_t run = 1;
      while (s + run < lengths.size() && lengths[s + run] == lengths[s] && run < 16) ++run;
      bytes.push_back(uint8_t((run - 1) << 4 | (lengths[s] - 1)));
      s += run;
    }
    out.put(uint32_t(bytes.size() - 1), 8);
    for (uint8_t b : bytes) out.put(b, 8);
  }
  // The code's bits go out complemented.
  void send(BitSink& out, unsigned symbol) const {
    out.putCode(~codes[symbol] & ((1u << lengths[symbol]) - 1), lengths[symbol]);
  }
};

std::vector<uint8_t> implode(const std::vector<uint8_t>& data, bool bigDictionary, bool literalTree) {
  std::vector<uint8_t> litLengths(256), sixty(64);
  for (int s = 0; s < 256; ++s) litLengths[s] = s < 64 ? 7 : s < 128 ? 8 : 9;
  for (int s = 0; s < 64; ++s) sixty[s] = s < 8 ? 4 : s < 16 ? 5 : s < 32 ? 7 : 8;
  const Tree literals(litLengths), lengths(sixty), distances(sixty);
  BitSink out;
  if (literalTree) literals.describe(out);
  lengths.describe(out);
  distances.describe(out);
  const unsigned lowBits = bigDictionary ? 7 : 6;
  const size_t window = bigDictionary ? 8192 : 4096;
  const size_t minLength = literalTree ? 3 : 2;
  const size_t maxLength = minLength + 63 + 255;
  std::unordered_map<uint32_t, std::vector<size_t>> seen;
  const auto key = [&](size_t i) { return uint32_t(data[i]) << 16 | uint32_t(data[i + 1]) << 8 | (minLength == 3 ? data[i + 2] : 0); };
  for (size_t i = 0; i < data.size();) {
    size_t bestLen = 0, bestDist = 0;
    if (i + minLength <= data.size()) {
      auto& list = seen[key(i)];
      for (size_t k = list.size(); k-- > 0 && list.size() - k <= 24;) {
        const size_t p = list[k];
        if (i - p > window) break;
        size_t len = 0;
        while (i + len < data.size() && len < maxLength && data[p + len] == data[i + len]) ++len;
        if (len > bestLen) bestLen = len, bestDist = i - p;
      }
    }
    if (bestLen >= minLength) {
      const size_t d = bestDist - 1, l = bestLen - minLength;
      out.put(0, 1);
      out.put(uint32_t(d & ((1u << lowBits) - 1)), lowBits);
      distances.send(out, unsigned(d >> lowBits));
      lengths.send(out, unsigned(std::min<size_t>(l, 63)));
      if (l >= 63) out.put(uint32_t(l - 63), 8);
    } else {
      bestLen = 1;
      out.put(1, 1);
      if (literalTree)
        literals.send(out, data[i]);
      else
        out.put(data[i], 8);
    }
    for (size_t k = 0; k < bestLen; ++k, ++i)
      if (i + minLength <= data.size()) seen[key(i)].push_back(i);
  }
  return out.bytes();
}

class LegacyInterop : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/compress-legacy-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // unzip -t on the archive, then our reader; both must give `data`.
  void check(const char* what, uint16_t method, uint16_t flags, const std::vector<uint8_t>& packed,
             const std::vector<uint8_t>& data) {
    const std::vector<uint8_t> archive = archiveOf(method, flags, packed, data);
    const std::string file = dir_ + "/entry.zip";
    writeFile(file, archive);
    const std::string command = "unzip -t -qq " + file + " >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << what << ": unzip refuses it";
    std::vector<uint8_t> out;
    ASSERT_EQ(UnpackEntriesToBuffer(archive, "*", uint64_t(1) << 30, out), 1u) << what;
    EXPECT_EQ(out, data) << what;
  }

  std::string dir_;
};

TEST_F(LegacyInterop, ShrunkEntries) {
  check("short text", 1, 0, shrink(proseText(3000)), proseText(3000));
  check("runs", 1, 0, shrink(std::vector<uint8_t>(20000, 'k')), std::vector<uint8_t>(20000, 'k'));
  // Enough different strings to fill the table and force partial clears.
  const std::vector<uint8_t> big = mixedData(400000);
  check("table full, partial clears", 1, 0, shrink(big), big);
}

TEST_F(LegacyInterop, ImplodedEntries) {
  const std::vector<uint8_t> text = tableRecords(60000);
  for (uint16_t flags : {0, 2, 4, 6}) {
    const std::string what = "flags " + std::to_string(flags);
    check(what.c_str(), 6, flags, implode(text, flags & 2, flags & 4), text);
  }
  const std::vector<uint8_t> noise = randomBytes(5000);
  check("random bytes, literal tree", 6, 6, implode(noise, true, true), noise);
}

}  // namespace
