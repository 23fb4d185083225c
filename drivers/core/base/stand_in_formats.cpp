#include "base/errors.h"
#include "base/index_format.h"
#include "base/memo_format.h"

namespace mxe::driver {

int16_t NoIndexFormat::orderListAdd(WORKAREA*, DBORDERINFO*) {
  reportError(kErrUnsupported, "index files");
  return 0;
}

int16_t NoIndexFormat::orderCreate(WORKAREA*, DBORDERCREATEINFO*) {
  reportError(kErrUnsupported, "index files");
  return 0;
}

int16_t NoIndexFormat::orderListRebuild(WORKAREA*) {
  reportError(kErrUnsupported, "index files");
  return 0;
}

bool NoMemoFormat::create(WORKAREA*, const char*) {
  reportError(kErrUnsupported, "memo files");
  return false;
}

bool NoMemoFormat::write(WORKAREA*, uint8_t*, uint16_t, const uint8_t*, int32_t) {
  reportError(kErrUnsupported, "memo files");
  return false;
}

bool NoMemoFormat::writeBinary(WORKAREA*, uint8_t*, uint16_t, const uint8_t*, const uint8_t*, int32_t) {
  reportError(kErrUnsupported, "memo files");
  return false;
}

std::unique_ptr<MemoRewrite> MemoFormat::rewrite(WORKAREA*) {
  reportError(kErrUnsupported, "memo files");
  return nullptr;
}

}  // namespace mxe::driver
