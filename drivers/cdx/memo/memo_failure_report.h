// How the memo code's failures become the driver's numbered reports, for
// both drivers' memo operations: FptError by its number and detail, a
// MemoStorageFailure not at all (the file layer reported it), a system
// failure with its text, a failed allocation as the memory error.
#pragma once

namespace mxe::cdx::fpt {

// Reports the failure being handled; call it inside a catch block. A
// failure of another kind goes on to the caller.
void reportCurrentMemoFailure();

// Runs a memo step; its failures are reported and give `failure`.
template <class Result, class Body>
Result reportedMemoStep(Result failure, Body&& body) {
  try {
    return body();
  } catch (...) {
    reportCurrentMemoFailure();
  }
  return failure;
}

}  // namespace mxe::cdx::fpt
