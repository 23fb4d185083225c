#include "base/failure.h"

#include <utility>

namespace flatapi {

void ErrorChannel::install(KR_ERRORFUNC function, KR_ERRORINFO* info) noexcept {
  function_ = function;
  callerInfo_ = info;
}

int32_t ErrorChannel::report(int32_t code, int32_t area, std::string text, std::string detail) noexcept {
  code_ = code;
  text_ = std::move(text);
  detail_ = std::move(detail);
  KR_ERRORINFO own{};
  KR_ERRORINFO& info = callerInfo_ != nullptr ? *callerInfo_ : own;
  info.code = code_;
  info.area = area;
  info.text = text_.c_str();
  info.detail = detail_.empty() ? nullptr : detail_.c_str();
  return notify(info);
}

int32_t ErrorChannel::pass(int32_t code, int32_t area, const char* text, const char* detail) noexcept {
  passInfo_ = KR_ERRORINFO{code, area, text, detail};
  return notify(passInfo_);
}

int32_t ErrorChannel::notify(KR_ERRORINFO& info) noexcept {
  // A failure inside the caller's own function is kept, but does not call
  // the function again: it would recurse without end.
  if (function_ == nullptr || notifying_) return 0;
  notifying_ = true;
  int32_t answer = function_(&info);
  notifying_ = false;
  return answer;
}

}  // namespace flatapi
