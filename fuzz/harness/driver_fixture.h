// What the table-driver harnesses share: the CDX driver linked into the
// harness and hosted as the engine hosts it, a folder where each input
// becomes a file, the walks over what the driver opened, and the sample
// table that the index and memo inputs belong to.
//
// Seeds: run a harness with MXE_FUZZ_SEEDS=<folder> and it writes its seed
// inputs there with the driver it links, then exits (fuzz/make_seeds.py
// does this for every driver harness).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "test_host.h"

namespace fuzz_harness {

class DriverFixture {
 public:
  // The driver is hosted in-process; new memo files get 64-byte blocks.
  DriverFixture();

  mxe::test::DriverHost& host() { return host_; }
  const DRIVERFUNCTABLE& dbf() const { return host_.dbf(); }
  std::string path(const std::string& name) const { return folder_.file(name); }

  // Empties the folder and forgets the reports of the last input.
  void clear();
  void write(const std::string& name, std::span<const uint8_t> bytes) const;
  std::vector<uint8_t> read(const std::string& name) const;

  // Opens a table of the folder exclusively; null when the driver refused it.
  WORKAREA* open(const std::string& name, bool readOnly = false);
  void close(WORKAREA* area) { host_.close(area); }

 private:
  mxe::test::TempFolder folder_;
  mxe::test::DriverHost host_;
};

// Reads every field of the current record in each form its type offers,
// memo texts, lengths and binary data included.
void readRecord(const DRIVERFUNCTABLE& dbf, WORKAREA* area);

// From the top forward and from the bottom backward, at most `limit` records
// each way, reading every record passed.
void walk(const DRIVERFUNCTABLE& dbf, WORKAREA* area, int limit);

// Seeks each of `texts` as a character key and a few numbers and dates as
// numeric keys in the controlling order, reading what a text finds.
void seekAll(const DRIVERFUNCTABLE& dbf, WORKAREA* area, std::initializer_list<const char*> texts);

// Visits each open order (at most 16): walks it, skips through up to twice
// `records` keys, asks key numbers and relative positions, moves to some,
// reads the current key and seeks `texts` (see seekAll).
void visitOrders(const DRIVERFUNCTABLE& dbf, WORKAREA* area, int records, std::initializer_list<const char*> texts);

// Puts `text` into field `field` of the current record (as a text, a number,
// a date or a logical value by the field's type) and writes the record.
void putField(const DRIVERFUNCTABLE& dbf, WORKAREA* area, uint16_t field, const std::string& text);

// The table the index and memo inputs are made for, created in the fixture's
// folder as `name` and left closed: NAME C(12), AMOUNT N(10,2), BORN D,
// ACTIVE L, NOTES M, with `records` records of predictable values.
void createSampleTable(DriverFixture& fixture, const std::string& name, int records);

// The sample table's files, as createSampleTable left them.
struct SampleFiles {
  std::vector<uint8_t> table, memo;
};
SampleFiles sampleFiles(DriverFixture& fixture, int records);
// Empties the folder and puts the sample table's files back as T.DBF and T.FPT.
void restoreSample(DriverFixture& fixture, const SampleFiles& files);

// With MXE_FUZZ_SEEDS set, writes the harness's seeds into that folder with
// a fixture of their own and ends the program; otherwise does nothing.
void writeSeedsWhenAsked(void (*writeSeeds)(DriverFixture& fixture, const std::string& folder));

// The bytes of a C string, for writing texts as files.
std::span<const uint8_t> bytesOf(const std::string& text);

}  // namespace fuzz_harness
