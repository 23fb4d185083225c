// Failures inside the flat interface and how they reach the caller. Inside
// the library a failure is an exception; at the export it becomes the
// export's neutral result plus the last-error text, which the caller reads
// through the record it installed with kr_SetErrorFunc (and its function, if
// any, is called). Nothing here shows a message.
#pragma once

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>

#include "mxex7.h"

namespace flatapi {

// The failure of a work-area operation when no open work area is current.
inline constexpr char kNoOpenWorkArea[] = "No open work area is current";

// Raised by the work-area object for what it refuses itself ("Cannot perform
// this operation on an open table", "Index file not found: ...").
class EMXEInterfaceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Raised where a server's work area refuses, before any request, what the
// engine refuses for a local one: the caller sees the engine's number and
// text either way.
class EEngineRefusal : public std::runtime_error {
 public:
  EEngineRefusal(int32_t code, const std::string& text) : std::runtime_error(text), code_(code) {}
  int32_t code() const noexcept { return code_; }

 private:
  int32_t code_;
};

// The engine's refusal of a null pointer where it needs a value.
inline EEngineRefusal badAddress() { return EEngineRefusal(3050, "Invalid address passed to MXE function"); }
// The engine's refusal of a field its table does not have (the designator
// as the engine names it: without trailing blanks).
inline EEngineRefusal unknownField(const std::string& designator) {
  return EEngineRefusal(1500, "Field not found : " + designator + ".");
}
// The engine's refusal of a seek while the table has no controlling order.
inline EEngineRefusal noControllingOrder() { return EEngineRefusal(5700, "Order select area invalid"); }
// The engine's refusal of a filter condition that is no truth value.
inline EEngineRefusal notLogical() {
  return EEngineRefusal(7800, "XBase expression type must evaluate as LOGICAL (FOR conditions)");
}

// Raised for what the library cannot offer at all (a subsystem its state
// was made without, a handle that names nothing): the text says which.
class ENotAvailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Runs steps that must all run even when one of them fails (giving up a
// work area, whatever its server answers), and raises the first failure
// once they have.
class FirstFailure {
 public:
  template <typename Step>
  void run(Step&& step) noexcept {
    try {
      step();
    } catch (...) {
      if (!failure_) failure_ = std::current_exception();
    }
  }
  void raise() const {
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  std::exception_ptr failure_;
};

// The last failure and the caller's way of learning about it.
class ErrorChannel {
 public:
  // The caller's function and record; either may be null.
  void install(KR_ERRORFUNC function, KR_ERRORINFO* info) noexcept;

  // Keeps a failure as the last error, fills the caller's record and calls
  // the caller's function; returns the function's answer (0 without one).
  int32_t report(int32_t code, int32_t area, std::string text, std::string detail = {}) noexcept;

  // Hands a report on to the caller's function without keeping it as a
  // failure (the engine's "waiting for lock" before each retry).
  int32_t pass(int32_t code, int32_t area, const char* text, const char* detail) noexcept;

  int32_t lastCode() const noexcept { return code_; }
  const std::string& lastText() const noexcept { return text_; }

 private:
  int32_t notify(KR_ERRORINFO& info) noexcept;

  KR_ERRORFUNC function_ = nullptr;
  KR_ERRORINFO* callerInfo_ = nullptr;
  KR_ERRORINFO passInfo_{};
  int32_t code_ = 0;
  std::string text_;
  std::string detail_;
  bool notifying_ = false;
};

}  // namespace flatapi
