#include "binding/library_binding.h"

#include "os/library.h"

namespace vantor {

ELibraryNotLoaded::ELibraryNotLoaded(const char* library, const char* entryPoint)
    : std::runtime_error(std::string(library) + " is not loaded: " + entryPoint +
                         " cannot be called") {}

std::filesystem::path besideThisModule(const char* fileName) {
  auto folder = os::moduleFolder(reinterpret_cast<const void*>(&besideThisModule));
  return folder ? *folder / fileName : std::filesystem::path(fileName);
}

// A binding that is already loaded returns true without loading again; otherwise the file is
// looked for beside this module.
bool LibraryBinding::load() { return isLoaded() || load(besideThisModule(fileName_)); }

bool LibraryBinding::load(const std::filesystem::path& file) {
  if (isLoaded()) return true;
  std::string why;
  void* handle = os::loadLibrary(file, &why);
  if (handle == nullptr) {
    lastError_ = why;
    return false;
  }
  for (const EntrySlot& slot : slots_) {
    void* symbol = os::findSymbol(handle, slot.name);
    if (symbol == nullptr) {
      lastError_ = file.string() + ": the entry point " + slot.name + " is missing";
      resetSlots();
      os::freeLibrary(handle);
      return false;
    }
    slot.bind(symbol);
  }
  // The handle is stored only after every slot is bound, so a partial binding is never reported as
  // loaded.
  handle_ = handle;
  lastError_.clear();
  return true;
}

void LibraryBinding::unload() noexcept {
  resetSlots();
  if (handle_ != nullptr) os::freeLibrary(handle_);
  handle_ = nullptr;
}

void LibraryBinding::resetSlots() noexcept {
  for (const EntrySlot& slot : slots_) slot.bind(nullptr);
}

}  // namespace vantor
