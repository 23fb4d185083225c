// Shared libraries loaded only by absolute path (dlopen RTLD_NOW |
// RTLD_LOCAL): a relative name is refused, so neither the system search path
// nor the working folder can supply code. Also the file and folder of the
// module that contains an address, so a library finds its siblings in the
// program's folder.
//
// Failures throw OsError: EINVAL for a relative path, ENOENT for a missing
// file, code 0 with the loader's own text (dlerror) for everything else.
// The raw-handle forms report through a text instead, for C tables that
// keep a library handle.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "os/os_error.h"

namespace os {

class Library {
 public:
  Library() = default;
  Library(Library&& other) noexcept;
  Library& operator=(Library&& other) noexcept;
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  ~Library();

  // Loads the library; throws OsError (see above).
  static Library open(const std::filesystem::path& absolutePath);

  bool isLoaded() const noexcept { return handle_ != nullptr; }
  const std::filesystem::path& path() const noexcept { return path_; }

  // The address of an exported symbol, or nullptr when there is none.
  void* symbol(const char* name) const;
  template <typename Function>
  Function function(const char* name) const {
    return reinterpret_cast<Function>(symbol(name));
  }

  // Unloads the library (its symbols become invalid).
  void close() noexcept;
  // Gives up ownership of the handle; the caller frees it with freeLibrary.
  void* release() noexcept;

 private:
  void* handle_ = nullptr;
  std::filesystem::path path_;
};

// Raw-handle forms. loadLibrary returns nullptr on failure and then puts
// the reason (the same text OsError::what() would carry) into *errorText
// when it is given.
void* loadLibrary(const std::filesystem::path& absolutePath, std::string* errorText = nullptr);
void* findSymbol(void* handle, const char* name);
void freeLibrary(void* handle);

// The absolute file name of the module (program or shared library) that
// contains `address`, or nothing when no module does.
std::optional<std::filesystem::path> modulePath(const void* address);
// Its folder.
std::optional<std::filesystem::path> moduleFolder(const void* address);

}  // namespace os
