// Damaged and hostile archives: each must fail with a clear error, put out
// nothing and never read or allocate beyond what the archive and the cap allow.
#include <gtest/gtest.h>

#include "buffer_codecs.h"
#include "crc32.h"
#include "inflate.h"
#include "legacy_methods.h"
#include "os/endian.h"
#include "os/ui.h"
#include "test_data.h"
#include "zip_errors.h"
#include "zip_reader.h"
#include "zip_records.h"
#include "zip_writer.h"

using namespace mxezip;
using namespace compress_test;

namespace {

// A cap of 1 GiB, far above every test's data, so only the cases meant to hit a cap do so.
const uint64_t kLimit = uint64_t(1) << 30;

std::vector<uint8_t> pack(const std::vector<uint8_t>& data, int level = 6, const std::string& name = "Quorbin") {
  return PackStreamEntry(data.data(), data.size(), name, level);
}

// Reads the central offset from the end record, which is 22 bytes from the end because the packer
// writes no comment.
size_t centralOffset(const std::vector<uint8_t>& a) { return os::load_le32(&a[a.size() - 22 + 16]); }

// Expands with pattern "*"; returns the error kind and message, or "" on success.
std::pair<std::string, std::string> unpackError(const std::vector<uint8_t>& a, std::vector<uint8_t>* out = nullptr,
                                                uint64_t limit = kLimit) {
  std::vector<uint8_t> local;
  std::vector<uint8_t>& o = out ? *out : local;
  try {
    UnpackEntriesToBuffer(a, "*", limit, o);
    return {"", ""};
  } catch (const ZipError& e) {
    // Every failure must leave the output untouched, including a buffer the caller passed in.
    EXPECT_TRUE(o.empty()) << e.kind() << " left bytes in the output";
    return {e.kind(), e.what()};
  }
}

// Sets a field in both the local header and the central entry of a one-entry archive.
void patch32(std::vector<uint8_t>& a, size_t localOffset, size_t centralField, uint32_t v) {
  // The reader checks the local header and the central entry at different steps, so each damage is
  // applied to both to reach the intended check.
  os::store_le32(&a[localOffset], v);
  os::store_le32(&a[centralOffset(a) + centralField], v);
}

TEST(DamagedArchive, EachDamageFailsWithItsError) {
  const std::vector<uint8_t> text = proseText(50000);
  const std::vector<uint8_t> good = pack(text);
  ASSERT_EQ(os::load_le16(&good[8]), 8);
  // Data start after the 30-byte local header and the 7-byte name "Quorbin", since no extra field
  // is written.
  const size_t dataStart = 30 + 7;

  struct Case {
    const char* name;
    std::vector<uint8_t> archive;
    const char* kind;
  };
  std::vector<Case> cases;
  // Shorter than one end record, so the search is never attempted.
  cases.push_back({"21 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 21), "EIncompleteZip"});
  // Cutting 30 bytes removes the whole end record and part of the central entry, so no end record
  // remains.
  cases.push_back({"truncated, end record gone", std::vector<uint8_t>(good.begin(), good.end() - 30), "EIncompleteZip"});
  {
    std::vector<uint8_t> a = good;  // the data cut short: the end record still points at them
    // Removing data shifts the central entry and end record forward, but the stored central offset
    // stays the same. The directory then ends past the end record and is refused.
    a.erase(a.begin() + long(dataStart) + 100, a.begin() + long(centralOffset(good)));
    cases.push_back({"data cut short", a, "EBadZipFile"});
  }
  {
    std::vector<uint8_t> a = good;
    a[dataStart + 2000] ^= 0x08;
    // A bit flip may surface as damaged data, a size mismatch or a CRC error, so any error kind is
    // accepted.
    cases.push_back({"flipped bit in the data", a, ""});
  }
  {
    std::vector<uint8_t> a = good;
    patch32(a, 14, 16, os::load_le32(&a[14]) ^ 1);
    cases.push_back({"wrong CRC", a, "EBadCRC"});
  }
  {
    std::vector<uint8_t> a = good;
    os::store_le32(&a[a.size() - 22 + 16], uint32_t(a.size() + 1000));
    cases.push_back({"end record pointing outside the file", a, "EBadZipFile"});
  }
  {
    std::vector<uint8_t> a = good;
    // The central entry still reads whole, but LocateEntryData finds the data ending far past the
    // archive.
    patch32(a, 18, 20, 0x7FFFFFF0);  // compressed size far beyond the archive
    cases.push_back({"impossible compressed size", a, "EFatalUnzipError"});
  }
  {
    std::vector<uint8_t> a = good;
    // 0xFFFFFFF0 exceeds the 1 GiB cap, so the entry is refused before expansion.
    patch32(a, 22, 24, 0xFFFFFFF0);  // uncompressed size beyond the cap
    cases.push_back({"impossible uncompressed size", a, "EZipLimitExceeded"});
  }
  {
    std::vector<uint8_t> a = good;
    // Inflate hits its output cap 10 bytes before the data end, which gives OutputFull.
    patch32(a, 22, 24, uint32_t(text.size() - 10));  // stated smaller than the data expand to
    cases.push_back({"more output than stated", a, "EBiggerThanUncompressed"});
  }
  {
    std::vector<uint8_t> a = good;
    // Inflate finishes normally 10 bytes short, which the final count check reports.
    patch32(a, 22, 24, uint32_t(text.size() + 10));  // stated larger
    cases.push_back({"less output than stated", a, "EFatalUnzipError"});
  }
  {
    std::vector<uint8_t> a = good;
    // Only the central entry is patched: the directory still loads, and reading the local header
    // fails.
    os::store_le32(&a[centralOffset(a) + 42], 0xFFFFFFF0);  // local header offset outside
    cases.push_back({"local header outside", a, "EFatalUnzipError"});
  }
  {
    std::vector<uint8_t> a = good;
    // Bit 0 of the flags at offset 6 locally and at offset 8 in the central entry.
    os::store_le16(&a[6], 1);
    os::store_le16(&a[centralOffset(a) + 8], 1);
    cases.push_back({"encrypted entry", a, "EEncryptedEntry"});
  }

  for (const Case& c : cases) {
    const auto [kind, message] = unpackError(c.archive);
    // An empty expected kind means any error will do, but the damage must not pass unnoticed.
    if (*c.kind)
      EXPECT_EQ(kind, c.kind) << c.name << ": " << message;
    else
      EXPECT_FALSE(kind.empty()) << c.name << " passed unnoticed";
    EXPECT_FALSE(message.empty()) << c.name;
  }
}

TEST(DamagedArchive, EveryTruncationAndFlippedByteIsReportedOrHarmless) {
  const std::vector<uint8_t> text = tableRecords(20000);
  const std::vector<uint8_t> good = pack(text);
  // Steps of 37 spread the cut points over every part of the archive; each cut must be reported.
  for (size_t cut = 1; cut < good.size(); cut += 37) {
    std::vector<uint8_t> out;
    const auto [kind, message] = unpackError(std::vector<uint8_t>(good.begin(), good.begin() + long(cut)), &out);
    EXPECT_FALSE(kind.empty()) << "cut at " << cut;
  }
  for (size_t i = 0; i < good.size(); i += 13) {
    std::vector<uint8_t> a = good;
    a[i] ^= 0x21;
    std::vector<uint8_t> out;
    const auto [kind, message] = unpackError(a, &out);
    if (kind.empty()) {
      // Success is acceptable only with the true bytes, or with no output when the damage leaves
      // no entry chosen.
      EXPECT_TRUE(out == text || out.empty()) << "flip at " << i << " gave wrong bytes as success";
    }
  }
}

TEST(DamagedArchive, UnknownMethodShowsTheMessageAndFails) {
  std::vector<uint8_t> a = pack(proseText(3000));
  os::store_le16(&a[8], 99);
  os::store_le16(&a[centralOffset(a) + 10], 99);
  std::vector<std::pair<std::string, std::string>> shown;
  os::ui::Hooks hooks;
  hooks.showMessage = [&](std::string_view title, std::string_view text) { shown.emplace_back(title, text); };
  // The previous hooks are restored right after, so the captured message does not leak into other
  // tests.
  const os::ui::Hooks old = os::ui::installHooks(hooks);
  const auto [kind, message] = unpackError(a);
  os::ui::installHooks(old);
  EXPECT_EQ(kind, "EUnknownCompressionMethod");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].first, "Zip Error");
  EXPECT_EQ(shown[0].second, "Unknown Compression Method");
}

TEST(DamagedArchive, ExpandLimitCapsTheTotalOfAllEntries) {
  const std::vector<uint8_t> run(200000, 'z');
  // 200000 equal bytes deflate to under 2000 bytes, well inside the reader's ratio check.
  const std::vector<uint8_t> a = pack(run, 9);
  EXPECT_LT(a.size(), 2000u);
  // The limit is inclusive: 199999 refuses the entry, and 200000 below lets it through.
  EXPECT_EQ(unpackError(a, nullptr, 199999).first, "EZipLimitExceeded");
  std::vector<uint8_t> out;
  EXPECT_EQ(unpackError(a, &out, 200000).first, "");
  EXPECT_EQ(out, run);
}

// Two entries of one archive, built from two one-entry archives.
std::vector<uint8_t> twoEntries(const std::vector<uint8_t>& x, const std::vector<uint8_t>& y, bool sameOffset = false) {
  const std::vector<uint8_t> a = pack(x, 6, "first"), b = pack(y, 6, "second");
  const size_t ca = centralOffset(a), cb = centralOffset(b);
  // Concatenates the local part of `a`, then that of `b`, then both central entries without their
  // end records.
  std::vector<uint8_t> out(a.begin(), a.begin() + long(ca));
  out.insert(out.end(), b.begin(), b.begin() + long(cb));
  const size_t central = out.size();
  out.insert(out.end(), a.begin() + long(ca), a.end() - 22);
  const size_t second = out.size();
  out.insert(out.end(), b.begin() + long(cb), b.end() - 22);
  // `b`'s local header now sits after `a`'s local part, at offset `ca`. Setting 0 instead makes
  // both central entries name the same local header.
  os::store_le32(&out[second + 42], sameOffset ? 0 : uint32_t(ca));
  TEndCentral end;
  end.EntriesThisDisk = end.TotalEntries = 2;
  end.CentralOffset = uint32_t(central);
  end.CentralSize = uint32_t(out.size() - central);
  appendEndRecord(out, end);
  return out;
}

TEST(DamagedArchive, TwoEntriesAreEachCheckedAndAppendedInOrder) {
  const std::vector<uint8_t> x = proseText(7000, 5), y = tableRecords(9000, 6);
  std::vector<uint8_t> out;
  ASSERT_EQ(UnpackEntriesToBuffer(twoEntries(x, y), "*", kLimit, out), 2u);
  std::vector<uint8_t> both = x;
  both.insert(both.end(), y.begin(), y.end());
  EXPECT_EQ(out, both);
  out.clear();
  // The pattern matches "second" because letters are folded, choosing only `y`.
  ASSERT_EQ(UnpackEntriesToBuffer(twoEntries(x, y), "SEC*", kLimit, out), 1u);
  EXPECT_EQ(out, y);
}

TEST(DamagedArchive, DuplicateOffsetsRebuildTheDirectoryFromLocalHeaders) {
  const std::vector<uint8_t> x = proseText(7000, 5), y = tableRecords(9000, 6);
  // Both central entries now name offset 0, so the directory is rebuilt. The walk finds both local
  // headers; the first central entry renames entry 0, and the second finds offset 0 already taken,
  // so entry 1 keeps its local name "second".
  const ZipDirectory dir = LoadDirectory(twoEntries(x, y, true));
  EXPECT_TRUE(dir.recovered);
  ASSERT_EQ(dir.entries.size(), 2u);
  std::vector<uint8_t> out;
  ASSERT_EQ(UnpackEntriesToBuffer(twoEntries(x, y, true), "second", kLimit, out), 1u);
  EXPECT_EQ(out, y);
}

TEST(DamagedArchive, EndRecordSearch) {
  const std::vector<uint8_t> data = proseText(500);
  std::vector<uint8_t> a = pack(data);
  // A 65535-byte comment is still passed over; one byte more and the record is out of reach.
  std::vector<uint8_t> withComment = a;
  // The comment length field is the last 2 bytes of the end record.
  os::store_le16(&withComment[withComment.size() - 2], 65535);
  // The end record now starts 65557 bytes from the end, the first offset the search reads.
  withComment.resize(withComment.size() + 65535, 'c');
  std::vector<uint8_t> out;
  EXPECT_EQ(UnpackEntriesToBuffer(withComment, "*", kLimit, out), 1u);
  std::vector<uint8_t> tooFar = withComment;
  tooFar.push_back('c');
  EXPECT_EQ(unpackError(tooFar).first, "EIncompleteZip");
  // Two end records: the one nearer the end counts (here: an empty archive).
  std::vector<uint8_t> twoEnds = a;
  // The appended record has TotalEntries 0, so the archive reads as empty.
  appendEndRecord(twoEnds, TEndCentral{});
  out.clear();
  EXPECT_EQ(UnpackEntriesToBuffer(twoEnds, "*", kLimit, out), 0u);
}

}  // namespace

namespace {

// Mutated and random inputs for every decoder: each either expands within its
// bounds or throws one of our errors; the sanitizers watch for the rest.
TEST(DamagedArchive, MutatedStreamsNeverCrashAnyDecoder) {
  // A fixed seed makes every failing round reproducible.
  std::mt19937 rng(77);
  const std::vector<uint8_t> text = tableRecords(6000);
  std::vector<std::vector<uint8_t>> seeds;
  // Archives at levels 0, 1, 6 and 9 exercise stored and deflated data, and random bytes exercise
  // parsing of input that is not an archive at all.
  for (int level : {0, 1, 6, 9}) seeds.push_back(pack(text, level));
  seeds.push_back(randomBytes(300, 5));
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> a = seeds[size_t(round) % seeds.size()];
    const int flips = 1 + int(rng() % 8);
    for (int f = 0; f < flips; ++f) a[rng() % a.size()] ^= uint8_t(1u << (rng() % 8));
    // About one round in four also truncates, to a length below the current size.
    if (rng() % 4 == 0) a.resize(rng() % a.size());
    std::vector<uint8_t> out;
    try {
      // A 1 MiB limit keeps damaged size fields from expanding much output.
      UnpackEntriesToBuffer(a, "*", 1 << 20, out);
    } catch (const ZipError&) {
    }
    // The raw decoders on the same bytes, as if they were entry data.
    std::vector<uint8_t> o(4096);
    inflateRaw(a.data(), a.size(), o.data(), o.size());
    // Offset 37 is where the entry data of the packed seeds start, so inflate sees real deflate
    // data with damage in it.
    if (a.size() > 37) inflateRaw(a.data() + 37, a.size() - 37, o.data(), o.size());  // the entry data
    // Every legacy decoder is fed the same damaged bytes with a 4096-byte output; the explode call
    // gets flag bits 1 and 2 in every combination.
    for (int method = 1; method <= 6; ++method) {
      try {
        if (method == 1) Unshrink(a.data(), a.size(), o.data(), o.size());
        else if (method == 6) Explode(a.data(), a.size(), o.data(), o.size(), uint16_t(rng() & 6));
        else Unreduce(a.data(), a.size(), o.data(), o.size(), method - 1);
      } catch (const ZipError&) {
      }
    }
  }
}

}  // namespace
