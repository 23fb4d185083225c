// The loader of the compression library libmxecrypt7.so, needed only for
// compressed server packets: it binds its four exports into vantor::crypt on
// first use. Until a load succeeds each of them throws ELibraryNotLoaded.
#pragma once

#include <filesystem>
#include <string>

#include "binding/library_binding.h"
#include "mxecrypt7.h"

namespace vantor {

namespace crypt {
extern decltype(&::CompressStream) CompressStream;
extern decltype(&::UnCompressStream) UnCompressStream;
extern decltype(&::SetCompressionPassword) SetCompressionPassword;
extern decltype(&::SetCompressionLevel) SetCompressionLevel;
}  // namespace crypt

inline constexpr char kCryptLibrary[] = "libmxecrypt7.so";

// Loads and binds the library beside this module unless it is bound. A
// library that cannot be loaded or lacks an export is reported through the
// message hook ("Missing required libmxecrypt7.so. ...") and the program is
// asked to end; the call itself returns normally. Returns whether it is bound.
bool LoadCryptLibraryOnce();
bool LoadCryptLibrary(const std::filesystem::path& library);
void FreeCryptLibrary() noexcept;
const std::string& CryptLibraryLoadError() noexcept;

// Raised again on the calling side for a failure a compression export reports.
class ECompressionError : public std::runtime_error {
 public:
  ECompressionError(std::string kind, const std::string& message)
      : std::runtime_error(message), kind_(std::move(kind)) {}
  // The library's exception class, e.g. "EBadZipFile".
  const std::string& kind() const noexcept { return kind_; }

 private:
  std::string kind_;
};

// Throws ECompressionError when `result` is a failure of a compression export.
void raiseCompressionError(int32_t result, const MxeError& error);

}  // namespace vantor
