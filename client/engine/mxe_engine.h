// The binding of the core engine libmxe7.so: one process-wide object,
// EngineBinding, loads the library once, on first need, from the folder of
// this module and binds its 184 zr_ entry points into vantor::zr. Creating it
// loads nothing. Every engine call of the components goes through these
// pointers; before a load succeeds each throws ELibraryNotLoaded.
#pragma once

#include <cstdint>
#include <string>

#include "binding/library_binding.h"
#include "zr_api.h"

namespace vantor {

namespace zr {
#define VANTOR_ZR_EXTERN(result, name, params) extern name##_fn name;
MXE_ZR_ENTRY_POINTS(VANTOR_ZR_EXTERN)
#undef VANTOR_ZR_EXTERN
}  // namespace zr

inline constexpr char kEngineLibrary[] = "libmxe7.so";

class TMXEEngine {
 public:
  TMXEEngine() noexcept;
  ~TMXEEngine();
  TMXEEngine(const TMXEEngine&) = delete;
  TMXEEngine& operator=(const TMXEEngine&) = delete;

  // Loads and binds the engine beside this module, then sets the engine's
  // string type to 8-bit texts. True at once when it is already loaded.
  // A failure binds nothing, unloads the library again and keeps its reason
  // in LoadError().
  bool LoadDLLs();
  // The same from an explicit library file.
  bool LoadDLLs(const std::filesystem::path& library);
  // Unbinds and unloads.
  void FreeDLLs() noexcept;

  bool IsLoaded() const noexcept { return m_bIsLoaded; }
  // How many times the engine was loaded: what was installed in an engine
  // that has been unloaded since is gone with it.
  uint32_t Loads() const noexcept { return loads_; }
  const std::string& LoadError() const noexcept { return binding_.lastError(); }

  // Collation and locale: plain calls of the engine, which must be loaded.
  std::string GetSystemLocale();
  std::string ViewSystemCharOrder();
  void SetSystemCollation();
  void SetMachineCollation();
  void AddDudenCollation();
  void AddOlmarCollation();

 private:
  bool finishLoad(bool bound);

  bool m_bIsLoaded = false;
  uint32_t loads_ = 0;
  LibraryBinding binding_;
};

// The one binding of this module.
extern TMXEEngine EngineBinding;

// Loads the engine unless it is loaded; after a failure the next call tries
// again. Returns whether the engine is bound, so a caller can report a
// missing engine before its first call instead of on it.
bool LoadEngineOnce();

}  // namespace vantor
