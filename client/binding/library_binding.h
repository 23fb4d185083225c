// Binds one of the system's libraries into process-wide entry points: the
// library is loaded by absolute path from the folder of the module that holds
// this code, never through the search path, and every name of its list must
// be found. A library that lacks one is unloaded again and nothing of it stays
// bound: until a load succeeds, each entry point is a stand-in that throws
// ELibraryNotLoaded, so a caller never reaches a null or stale pointer.
#pragma once

#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>

namespace vantor {

// Raised by an entry point that is called while its library is not bound.
class ELibraryNotLoaded : public std::runtime_error {
 public:
  ELibraryNotLoaded(const char* library, const char* entryPoint);
};

// One entry point of a list: its exported name and how to set its pointer
// (to the symbol found, or back to the stand-in when given nullptr).
struct EntrySlot {
  const char* name;
  void (*bind)(void* symbol);
};

class LibraryBinding {
 public:
  LibraryBinding(const char* fileName, std::span<const EntrySlot> slots) noexcept
      : fileName_(fileName), slots_(slots) {}
  ~LibraryBinding() { unload(); }
  LibraryBinding(const LibraryBinding&) = delete;
  LibraryBinding& operator=(const LibraryBinding&) = delete;

  // Loads the library beside this module; true when every entry point is
  // bound (at once when it already is). A failure leaves nothing loaded or
  // bound and keeps its reason in lastError().
  bool load();
  // The same from an explicit file, for programs that keep it elsewhere.
  bool load(const std::filesystem::path& file);
  // Unbinds every entry point and unloads the library.
  void unload() noexcept;

  bool isLoaded() const noexcept { return handle_ != nullptr; }
  const char* fileName() const noexcept { return fileName_; }
  const std::string& lastError() const noexcept { return lastError_; }

 private:
  void resetSlots() noexcept;

  const char* fileName_;
  std::span<const EntrySlot> slots_;
  void* handle_ = nullptr;
  std::string lastError_;
};

// The absolute path of `fileName` in the folder of the module that holds
// this code (the program or the shared library it is linked into).
std::filesystem::path besideThisModule(const char* fileName);

// Generates, for an X-macro list of entry points, the throwing stand-in of
// each and its EntrySlot. `Library` is the file name used in messages.
template <const char* Library, const char* EntryPoint, typename Function>
struct UnboundEntry;
template <const char* Library, const char* EntryPoint, typename Result, typename... Args>
struct UnboundEntry<Library, EntryPoint, Result (*)(Args...)> {
  static Result call(Args...) { throw ELibraryNotLoaded(Library, EntryPoint); }
};

}  // namespace vantor
