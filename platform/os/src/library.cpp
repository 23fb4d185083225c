/*
 * Loads shared libraries by absolute path and looks up their symbols, either through the move-only
 * Library owner, which closes its handle when destroyed, or through raw-handle functions the
 * caller must free. Both routes go through openHandle, which checks the path before calling dlopen
 * and turns every failure into an OsError. modulePath and moduleFolder work the other way round,
 * from an address in loaded code to the file that holds it.
 */
#include "os/library.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace os {
namespace {

std::string loaderText() {
  const char* text = dlerror();
  return text ? text : "unknown loader error";
}

void* openHandle(const std::filesystem::path& path) {
  // A relative path is refused with EINVAL before the file system or the loader is touched.
  if (!path.is_absolute()) throw OsError(EINVAL, "load " + path.string(), "not an absolute path");
  struct stat st = {};
  // Calling stat first means a missing or unreachable file reports the system's errno, e.g.
  // ENOENT, instead of only the loader's text.
  if (::stat(path.c_str(), &st) != 0) throw OsError(errno, "load " + path.string());
  dlerror();  // clear a stale message
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  // Loader failures carry code 0, so OsError uses the dlerror text as the system text instead of
  // an errno message.
  if (!handle) throw OsError(0, "load " + path.string(), loaderText());
  return handle;
}

std::filesystem::path programPath() {
  std::string buffer(4096, '\0');
  ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
  // A link name that fills the whole buffer may have been cut short, so it is treated like a
  // failure and gives an empty path.
  if (n <= 0 || size_t(n) >= buffer.size()) return {};
  buffer.resize(size_t(n));
  return buffer;
}

}  // namespace

Library::Library(Library&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), path_(std::move(other.path_)) {}

Library& Library::operator=(Library&& other) noexcept {
  if (this != &other) {
    // The current handle is closed before the other's is taken over; a self-move skips this, or
    // the object would close the handle it is about to keep.
    close();
    handle_ = std::exchange(other.handle_, nullptr);
    path_ = std::move(other.path_);
  }
  return *this;
}

Library::~Library() { close(); }

Library Library::open(const std::filesystem::path& absolutePath) {
  Library library;
  library.handle_ = openHandle(absolutePath);
  library.path_ = absolutePath;
  return library;
}

void* Library::symbol(const char* name) const { return findSymbol(handle_, name); }

void Library::close() noexcept {
  if (handle_) dlclose(std::exchange(handle_, nullptr));
}

// After this, the caller owns the handle and must free it, e.g. with freeLibrary, because the
// destructor no longer closes it.
void* Library::release() noexcept { return std::exchange(handle_, nullptr); }

void* loadLibrary(const std::filesystem::path& absolutePath, std::string* errorText) {
  try {
    // Performs the same checks as Library::open, but a failure becomes a null result, with the
    // message written to errorText only when one is given.
    return openHandle(absolutePath);
  } catch (const OsError& e) {
    if (errorText) *errorText = e.what();
    return nullptr;
  }
}

void* findSymbol(void* handle, const char* name) {
  if (!handle || !name) return nullptr;
  return dlsym(handle, name);
}

void freeLibrary(void* handle) {
  if (handle) dlclose(handle);
}

std::optional<std::filesystem::path> modulePath(const void* address) {
  Dl_info info = {};
  // A null address, an address dladdr cannot place, or an empty file name all give no path.
  if (!address || dladdr(address, &info) == 0 || !info.dli_fname || !info.dli_fname[0]) return std::nullopt;
  std::filesystem::path path = info.dli_fname;
  // The program itself is reported under the name it was started by, which
  // may be relative to a working folder that has changed since.
  if (!path.is_absolute()) path = programPath();
  // programPath returns an empty path when /proc/self/exe cannot be read, and that case also gives
  // no result.
  if (path.empty()) return std::nullopt;
  return path;
}

std::optional<std::filesystem::path> moduleFolder(const void* address) {
  auto path = modulePath(address);
  if (!path) return std::nullopt;
  return path->parent_path();
}

}  // namespace os
