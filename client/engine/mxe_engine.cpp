/*
 * Gives each engine entry point in the zr namespace a function pointer, generated from the
 * MXE_ZR_ENTRY_POINTS list, and starts each one at an unbound stub for its name. A slot table
 * pairs every entry name with a setter that points zr's pointer at the loaded symbol, or at the
 * stub again when the symbol is null. The global EngineBinding loads and unloads the library
 * through binding_, which is given that slot table. Every successful load marks the engine loaded,
 * counts the load and sets the engine's string type to 1 before any other call.
 */
#include "engine/mxe_engine.h"

namespace vantor {
namespace {

namespace entry_names {
// Each name becomes a constexpr char array so that it can serve as a template argument to unbound.
#define VANTOR_ZR_NAME(result, name, params) constexpr char name[] = #name;
MXE_ZR_ENTRY_POINTS(VANTOR_ZR_NAME)
#undef VANTOR_ZR_NAME
}  // namespace entry_names

template <const char* Name, typename Function>
constexpr Function unbound() {
  return &UnboundEntry<kEngineLibrary, Name, Function>::call;
}

}  // namespace

namespace zr {
#define VANTOR_ZR_DEFINE(result, name, params) \
  name##_fn name = unbound<entry_names::name, name##_fn>();
MXE_ZR_ENTRY_POINTS(VANTOR_ZR_DEFINE)
#undef VANTOR_ZR_DEFINE
}  // namespace zr

namespace {

// One slot per entry, in list order; the setter lets a load or an unload rebind every zr pointer
// by name.
constexpr EntrySlot kEngineSlots[] = {
#define VANTOR_ZR_SLOT(result, name, params)                                          \
  {#name, [](void* symbol) {                                                          \
     zr::name = symbol ? reinterpret_cast<name##_fn>(symbol)                          \
                       : unbound<entry_names::name, name##_fn>();                     \
   }},
    MXE_ZR_ENTRY_POINTS(VANTOR_ZR_SLOT)
#undef VANTOR_ZR_SLOT
};
// Catches a slot table that has fallen out of step with the entry count.
static_assert(std::size(kEngineSlots) == MXE_ZR_ENTRY_COUNT);

}  // namespace

TMXEEngine EngineBinding;

TMXEEngine::TMXEEngine() noexcept : binding_(kEngineLibrary, kEngineSlots) {}

TMXEEngine::~TMXEEngine() { FreeDLLs(); }

// When the engine is already loaded this returns true at once, with no second load and no extra
// count.
bool TMXEEngine::LoadDLLs() { return m_bIsLoaded || finishLoad(binding_.load()); }

bool TMXEEngine::LoadDLLs(const std::filesystem::path& library) {
  return m_bIsLoaded || finishLoad(binding_.load(library));
}

// loads_ grows with each load, so a reader such as the report listener can tell a fresh load from
// the one it saw before.
bool TMXEEngine::finishLoad(bool bound) {
  if (!bound) return false;
  m_bIsLoaded = true;
  ++loads_;
  zr::zr_SetStringType(1);
  return true;
}

// The flag is cleared even when nothing was loaded.
void TMXEEngine::FreeDLLs() noexcept {
  binding_.unload();
  m_bIsLoaded = false;
}

std::string TMXEEngine::GetSystemLocale() { return zr::zr_GetSystemLocale(); }
std::string TMXEEngine::ViewSystemCharOrder() { return zr::zr_GetSystemCharOrder(); }
void TMXEEngine::SetSystemCollation() { zr::zr_SetSystemCollation(); }
void TMXEEngine::SetMachineCollation() { zr::zr_SetMachineCollation(); }
void TMXEEngine::AddDudenCollation() { zr::zr_AddDudenCollation(); }
void TMXEEngine::AddOlmarCollation() { zr::zr_AddOlmarCollation(); }

bool LoadEngineOnce() { return EngineBinding.LoadDLLs(); }

}  // namespace vantor
