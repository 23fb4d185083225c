// The CDX driver's memo operations: the core's MemoFormat on FPT memo files.
// Each table keeps its open FPT file in its table area; the file is opened
// with the table (quietly) or on first use (with a report), and closed with
// the table. FPT failures become the driver's numbered reports here.
#pragma once

#include <functional>

#include "format_adapters/memo_file_adapter.h"
#include "memo_failure_report.h"

namespace mxe::cdx {

namespace fpt {
class FptFile;
struct ConstMemoField;

// True when `field` refers to no memo or to the start of one the FPT file
// holds (`file` opens it when needed); false for a reference that names
// none, and where the file cannot be read.
bool namesAMemo(const std::function<FptFile&()>& file, const ConstMemoField& field);
}  // namespace fpt

class FptMemoFormat final : public driver::MemoFileAdapter {
 public:
  FptMemoFormat() : MemoFileAdapter(fpt::reportCurrentMemoFailure) {}

  // Writes the header of a new, empty FPT file beside the table with the
  // task's memo block size; false after reporting 1600, 2500 or 2850.
  bool create(WORKAREA* area, const char* tablePath) override;
  bool isPicture(WORKAREA* area, const uint8_t* field, uint16_t fieldLength) override;
  int binaryKind(WORKAREA* area, const uint8_t* field, uint16_t fieldLength) override;
  // Binary data without a content header carries FoxPro's binary memo type.
  bool storedAsBinary(WORKAREA* area, const uint8_t* field, uint16_t fieldLength) override;
  int32_t binaryLength(WORKAREA* area, const uint8_t* field, uint16_t fieldLength) override;
  bool namesAMemo(WORKAREA* area, const uint8_t* field, uint16_t fieldLength) override;
  std::optional<std::string> readText(WORKAREA* area, const uint8_t* field, uint16_t fieldLength,
                                      int lineWidth) override;
  // An empty text clears the field (nothing on the phantom record).
  bool write(WORKAREA* area, uint8_t* field, uint16_t fieldLength, const uint8_t* data, int32_t length) override;
  bool writeBinary(WORKAREA* area, uint8_t* field, uint16_t fieldLength, const uint8_t* header16,
                   const uint8_t* data, int32_t length) override;
  int32_t readBinary(WORKAREA* area, const uint8_t* field, uint16_t fieldLength, int typed, uint8_t* out,
                     size_t capacity) override;
  bool toClipboard(WORKAREA* area, const uint8_t* field, uint16_t fieldLength) override;
  bool erase(WORKAREA* area, const uint8_t* field, uint16_t fieldLength) override;

  // Pack and zap (fpt_memo_pack.cpp).
  // A new FPT file with the task's memo block size, written under a
  // temporary name (mode 0600, unpredictable) in the memo file's folder and
  // moved over the old file by its commit, which keeps the old file's
  // permissions. Memos are copied out of the old file, opened on the first
  // copy; a zap never reads it, so a damaged memo file is replaced too.
  // Null after reporting 2850 (block size 0) or the system's failure.
  std::unique_ptr<driver::MemoRewrite> rewrite(WORKAREA* area) override;

 protected:
  // The FPT file beside the table: the existing one in any letter case, else
  // the name in the case of the table's extension.
  std::string memoPath(WORKAREA* area, std::string_view tablePath) override;
  std::unique_ptr<driver::OpenMemoFile> readMemoFile(WORKAREA* area, driver::TableArea& table, driver::DbfFile* file,
                                                     const std::string& name) override;
  driver::MemoExtentReader extentReader(WORKAREA* area) override;
  uint64_t layoutOf(WORKAREA* area) override;

 private:
  // The table's FPT file, opened on first use; null after a report.
  fpt::FptFile* fptFile(WORKAREA* area);
};

}  // namespace mxe::cdx
