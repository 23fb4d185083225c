// The buffers a caller sizes by what a work area told it: the record image,
// a blob, the list of locked records. A server may answer a larger size the
// next time it is asked; the copy is bounded by the size the caller heard,
// and so is the record image a write sends. A field's text is as wide as
// the structure says.
#include <algorithm>
#include <cstring>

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

const char* TMXEInterface::GetString(const char* field) {
  const char* value = Selected([&](TableAccess& t) { return t.GetString(field); });
  if (value == nullptr || accessMethod_ != kServerAccess) return value;
  // A caller sizes its copy by the field's width; the engine answers
  // exactly that many characters, and a server must not answer more.
  const Field* known = FindField(field);
  const size_t width = size_t(std::max(known != nullptr ? known->width : recordSize_, 0));
  if (const size_t length = std::strlen(value); length > width) {
    throw EMXEInterfaceError("The server answers " + std::to_string(length) + " characters for the field " +
                             (field != nullptr ? std::string(field) : std::string()) + ", which holds " +
                             std::to_string(width));
  }
  return value;
}

void TMXEInterface::ForgetToldSizes() {
  toldRecordSize_ = 0;
  toldBlobLengths_.clear();
  toldLockCount_ = 0;
}

}  // namespace flatapi
