// The buffers a caller sizes by what a work area told it: the record image,
// a blob, the list of locked records. A server may answer a larger size the
// next time it is asked; the copy is bounded by the size the caller heard,
// and so is the record image a write sends.
#include "os/code_page.h"
#include "workarea/work_area.h"

namespace flatapi {
namespace {

std::string fieldKey(const char* field) { return os::toUpper(field != nullptr ? field : ""); }

}  // namespace

int32_t TMXEInterface::RecSize() {
  toldRecordSize_ = Selected([](TableAccess& t) { return t.RecSize(); });
  return toldRecordSize_;
}

int32_t TMXEInterface::GetBlobLength(const char* field) {
  const int32_t length = Selected([&](TableAccess& t) { return t.GetBlobLength(field); });
  toldBlobLengths_[fieldKey(field)] = length;
  return length;
}

int32_t TMXEInterface::LockCount() {
  toldLockCount_ = Access().LockCount();
  return toldLockCount_;
}

void TMXEInterface::GetRecord(void* buffer) {
  Selected([&](TableAccess& t) { return t.GetRecord(buffer, toldRecordSize_); });
}

int32_t TMXEInterface::GetBlob(const char* field, void* buffer) {
  const auto told = toldBlobLengths_.find(fieldKey(field));
  const int32_t capacity = told != toldBlobLengths_.end() ? told->second : 0;
  return Selected([&](TableAccess& t) { return t.GetBlob(field, buffer, capacity); });
}

void TMXEInterface::DBRlockList(int32_t* list) {
  Selected([&](TableAccess& t) { t.DBRlockList(list, toldLockCount_); });
}

void TMXEInterface::PutRecord(const void* record) {
  Selected([&](TableAccess& t) { return t.PutRecord(record, toldRecordSize_); });
}

void TMXEInterface::ForgetToldSizes() {
  toldRecordSize_ = 0;
  toldBlobLengths_.clear();
  toldLockCount_ = 0;
}

}  // namespace flatapi
