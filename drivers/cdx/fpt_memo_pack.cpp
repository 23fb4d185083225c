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
#include "os/file.h"
#include "os_file_storage.h"

namespace mxe::cdx {

namespace {

using driver::TableArea;

// Runs a step of the rewrite; its failures become the driver's reports.
template <class Result, class Body>
Result reportedStep(Result failure, Body&& body) {
  try {
    return body();
  } catch (const fpt::FptError& e) {
    driver::reportError(e.number(), e.detail().c_str());
  } catch (const os::OsError& e) {
    driver::reportOsError(e);
  } catch (const std::bad_alloc&) {
    driver::reportCode(driver::kErrMemory);
  }
  return failure;
}

class FptRewrite final : public driver::MemoRewrite {
 public:
  FptRewrite(std::filesystem::path target, std::filesystem::path tablePath, uint32_t blockSize,
             bool binaryPointers)
      : target_(std::move(target)),
        tablePath_(std::move(tablePath)),
        binaryPointers_(binaryPointers),
        newStorage_(os::createTemporaryFile(folderOf(target_), target_.stem().string() + ".$$$")) {
    tempPath_ = newStorage_.file().path();
    try {
      newFile_.emplace(fpt::FptFile::create(newStorage_, blockSize, false, tempPath_.string()));
    } catch (...) {
      removeTemporary();
      throw;
    }
  }

  FptRewrite(const FptRewrite&) = delete;
  FptRewrite& operator=(const FptRewrite&) = delete;

  ~FptRewrite() override {
    if (!committed_) removeTemporary();
  }

  bool copy(uint8_t* field, uint16_t fieldLength) override {
    const std::vector<uint8_t> old(field, field + fieldLength);
    const fpt::ConstMemoField source(old.data(), fieldLength, binaryPointers_);
    if (fpt::memoBlock(source) == 0) return true;
    const fpt::MemoField target{field, fieldLength, binaryPointers_};
    // The old block number means nothing in the new file: left in the field,
    // the write would take it for blocks to reuse there.
    fpt::clearMemoBlock(target);
    const bool copied = reportedStep(false, [&] {
      fpt::FptFile& from = sourceFile();
      return fpt::copyMemo(from, source, nullptr, *newFile_, target, nullptr) != fpt::WriteResult::Failed;
    });
    if (!copied) std::copy(old.begin(), old.end(), field);
    return copied;
  }

  bool commit() override {
    return reportedStep(false, [&] {
      newStorage_.file().flush();
      // The old file must be free of its last user before it can be replaced.
      sourceFile_.reset();
      sourceStorage_.reset();
      keepPermissions();
      newStorage_.file().close();
      os::replaceFile(tempPath_, target_);
      committed_ = true;
      return true;
    });
  }

 private:
  void removeTemporary() noexcept {
    std::error_code ignored;
    std::filesystem::remove(tempPath_, ignored);
  }

  static std::filesystem::path folderOf(const std::filesystem::path& file) {
    return file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
  }

  // The old memo file, opened on the first copy.
  fpt::FptFile& sourceFile() {
    if (!sourceFile_) {
      sourceStorage_.emplace(os::File::open(target_, os::Access::ReadOnly, os::Share::Exclusive));
      sourceFile_.emplace(fpt::FptFile::open(*sourceStorage_, false, target_.string()));
    }
    return *sourceFile_;
  }

  // The temporary file is private (0600); the memo file it becomes keeps the
  // old one's permissions, or takes the table's when there was none.
  void keepPermissions() {
    std::error_code error;
    auto status = std::filesystem::status(target_, error);
    if (error || !std::filesystem::exists(status)) status = std::filesystem::status(tablePath_, error);
    if (error || !std::filesystem::exists(status)) return;
    std::filesystem::permissions(tempPath_, status.permissions(), error);
  }

  std::filesystem::path target_;
  std::filesystem::path tablePath_;
  bool binaryPointers_;
  fpt::OsFileStorage newStorage_;
  std::filesystem::path tempPath_;
  std::optional<fpt::FptFile> newFile_;
  std::optional<fpt::OsFileStorage> sourceStorage_;
  std::optional<fpt::FptFile> sourceFile_;
  bool committed_ = false;
};

}  // namespace

std::string FptMemoFormat::fileName(WORKAREA* area) {
  const TableArea* table = driver::tableOf(area);
  return table ? fpt::memoFileName(table->fileName) : std::string();
}

std::unique_ptr<driver::MemoRewrite> FptMemoFormat::rewrite(WORKAREA* area) {
  const TableArea* table = driver::tableOf(area);
  if (!table) return nullptr;
  close(area);
  const TASKSTATE* task = driver::taskOf(area);
  const uint32_t blockSize = task && task->memoBlockSize > 0 ? uint32_t(task->memoBlockSize) : 0;
  const bool binaryPointers = table->version() == driver::kVersionBacklink;
  return reportedStep(std::unique_ptr<driver::MemoRewrite>(), [&]() -> std::unique_ptr<driver::MemoRewrite> {
    return std::make_unique<FptRewrite>(fpt::memoFileName(table->fileName), table->fileName, blockSize,
                                        binaryPointers);
  });
}

}  // namespace mxe::cdx
