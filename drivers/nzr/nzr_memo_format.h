// The NZR driver's memo operations: the core's MemoFormat on DBT files
// (tables opened with DBT memos, version 0x83) and ZMT files (all others).
// Each table keeps its open memo file in its table area; the file is opened
// with the table (quietly) or on first use (with a report), and closed with
// the table, a changed ZMT header written then.
#pragma once

#include "format_adapters/memo_file_adapter.h"
#include "cdx/memo/memo_failure_report.h"

namespace mxe::nzr {

struct MemoState;

class NzrMemoFormat final : public driver::MemoFileAdapter {
 public:
  NzrMemoFormat() : MemoFileAdapter(cdx::fpt::reportCurrentMemoFailure) {}

  // A new DBT file (its 24-byte header), or a ZMT file with the task's memo
  // block size; false after reporting 1600, 2500 or 2850.
  bool create(WORKAREA* area, const char* tablePath) override;
  bool isPicture(WORKAREA* area, const uint8_t* field, uint16_t fieldLength) override;
  int binaryKind(WORKAREA* area, const uint8_t* field, uint16_t fieldLength) override;
  // ZMT: the binary type without a picture or BLOB header. DBT binary memos
  // always carry their header.
  bool storedAsBinary(WORKAREA* area, const uint8_t* field, uint16_t fieldLength) override;
  int32_t binaryLength(WORKAREA* area, const uint8_t* field, uint16_t fieldLength) override;
  bool namesAMemo(WORKAREA* area, const uint8_t* field, uint16_t fieldLength) override;
  std::optional<std::string> readText(WORKAREA* area, const uint8_t* field, uint16_t fieldLength,
                                      int lineWidth) override;
  bool write(WORKAREA* area, uint8_t* field, uint16_t fieldLength, const uint8_t* data, int32_t length) override;
  bool writeBinary(WORKAREA* area, uint8_t* field, uint16_t fieldLength, const uint8_t* header16,
                   const uint8_t* data, int32_t length) override;
  int32_t readBinary(WORKAREA* area, const uint8_t* field, uint16_t fieldLength, int typed, uint8_t* out,
                     size_t capacity) override;
  bool toClipboard(WORKAREA* area, const uint8_t* field, uint16_t fieldLength) override;
  bool erase(WORKAREA* area, const uint8_t* field, uint16_t fieldLength) override;
  bool flushToDisk(WORKAREA* area) override;
  void recordWritten(WORKAREA* area, int32_t recNo, bool written) override;
  std::unique_ptr<driver::MemoRewrite> rewrite(WORKAREA* area) override;
  // V fields keep the block of a ZMT reference (bytes 6 to 9) and read their
  // part back through a reference of type text with the length they know.
  uint32_t referenceBlock(WORKAREA* area, const uint8_t* reference, bool binary) override;
  void makeReference(WORKAREA* area, uint32_t block, uint32_t length, uint8_t* reference, bool binary) override;

 protected:
  std::string memoPath(WORKAREA* area, std::string_view tablePath) override;
  // DBT fields name a memo's first block; ZMT fields its first block and length.
  driver::MemoExtentReader extentReader(WORKAREA* area) override;
  uint64_t layoutOf(WORKAREA* area) override;
  std::unique_ptr<driver::OpenMemoFile> readMemoFile(WORKAREA* area, driver::TableArea& table, driver::DbfFile* file,
                                                     const std::string& name) override;

 private:
  // The table's memo file, opened on first use; null after a report.
  MemoState* memoState(WORKAREA* area);
};

}  // namespace mxe::nzr
