#include "exports/export_call.h"

#include <new>

#include "binding/library_binding.h"
#include "engine/mxe_engine.h"

namespace flatapi {

std::string caughtFailureText() {
  try {
    throw;
  } catch (const vantor::ELibraryNotLoaded& e) {
    // Say why the library is missing, not only that it is.
    std::string text = e.what();
    const std::string& why = vantor::EngineBinding.LoadError();
    if (text.find(vantor::kEngineLibrary) != std::string::npos && !why.empty()) text += " (" + why + ")";
    return text;
  } catch (const std::bad_alloc&) {
    return "Out of memory";
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Unknown failure";
  }
}

// The number of the failure being handled: the engine's for a refusal in
// its name, else the library's own.
int32_t caughtFailureCode() {
  try {
    throw;
  } catch (const EEngineRefusal& e) {
    return e.code();
  } catch (...) {
    return KR_ERROR_LIBRARY;
  }
}

void reportCaught(const char* ownText) noexcept {
  try {
    std::string text = caughtFailureText();
    if (ownText != nullptr) text = text.empty() ? std::string(ownText) : std::string(ownText) + ": " + text;
    library().Fail(std::move(text), caughtFailureCode());
  } catch (...) {
    // Not even the report could be made (no memory): the neutral result must do.
  }
}

}  // namespace flatapi
