// The FPT side of pack and zap: a new memo file that receives the memos of
// the records that stay and then takes the old file's place in one rename.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "area/table_area.h"
#include "base/driver_context.h"
#include "base/errors.h"
#include "fpt_file.h"
#include "fpt_memo_format.h"
#include "memo_copy.h"
#include "memo_failure_report.h"
#include "os/file.h"
#include "os_file_storage.h"

namespace mxe::cdx {

namespace {

using driver::TableArea;

class FptRewrite final : public driver::ReplacingMemoFile {
 public:
  FptRewrite(std::filesystem::path target, std::filesystem::path tablePath, uint32_t blockSize,
             bool binaryPointers)
      : ReplacingMemoFile(std::move(target), std::move(tablePath)),
        binaryPointers_(binaryPointers),
        newStorage_(takeTemporaryFile()),
        newFile_(fpt::FptFile::create(newStorage_, blockSize, false, temporaryPath().string())) {}

  bool copy(uint8_t* field, uint16_t fieldLength) override {
    const std::vector<uint8_t> old(field, field + fieldLength);
    const fpt::ConstMemoField source(old.data(), fieldLength, binaryPointers_);
    if (fpt::memoBlock(source) == 0) return true;
    const fpt::MemoField target{field, fieldLength, binaryPointers_};
    // The old block number means nothing in the new file: left in the field,
    // the write would take it for blocks to reuse there.
    fpt::clearMemoBlock(target);
    const bool copied = fpt::reportedMemoStep(false, [&] {
      fpt::FptFile& from = sourceFile();
      return fpt::copyMemo(from, source, nullptr, *newFile_, target, nullptr) != fpt::WriteResult::Failed;
    });
    if (!copied) std::copy(old.begin(), old.end(), field);
    return copied;
  }

  bool namesAMemo(const uint8_t* field, uint16_t fieldLength) override {
    const fpt::ConstMemoField source(field, fieldLength, binaryPointers_);
    return fpt::namesAMemo([&]() -> fpt::FptFile& { return sourceFile(); }, source);
  }

  bool commit() override {
    return fpt::reportedMemoStep(false, [&] {
      newStorage_.file().flush();
      // The old file must be free of its last user before it can be replaced.
      sourceFile_.reset();
      sourceStorage_.reset();
      newStorage_.file().close();
      replaceTarget();
      return true;
    });
  }

 private:
  // The old memo file, opened on the first copy.
  fpt::FptFile& sourceFile() {
    if (!sourceFile_) {
      sourceStorage_.emplace(os::File::open(target(), os::Access::ReadOnly, os::Share::Exclusive));
      sourceFile_.emplace(fpt::FptFile::open(*sourceStorage_, false, target().string()));
    }
    return *sourceFile_;
  }

  bool binaryPointers_;
  fpt::OsFileStorage newStorage_;
  std::optional<fpt::FptFile> newFile_;
  std::optional<fpt::OsFileStorage> sourceStorage_;
  std::optional<fpt::FptFile> sourceFile_;
};

}  // namespace

std::unique_ptr<driver::MemoRewrite> FptMemoFormat::rewrite(WORKAREA* area) {
  const TableArea* table = driver::tableOf(area);
  if (!table) return nullptr;
  close(area);
  const uint32_t blockSize = driver::taskMemoBlockSize(area);
  const bool binaryPointers = table->version() == driver::kVersionBacklink;
  return fpt::reportedMemoStep(std::unique_ptr<driver::MemoRewrite>(), [&]() -> std::unique_ptr<driver::MemoRewrite> {
    return std::make_unique<FptRewrite>(fpt::memoFileName(table->fileName), table->fileName, blockSize,
                                        binaryPointers);
  });
}

}  // namespace mxe::cdx
