/*
 * Binds four compression exports to function pointers in vantor::crypt. Each pointer starts at an
 * UnboundEntry stub for its library and export name. The slot table gives LibraryBinding each
 * export's name and a setter that installs the found symbol, or puts the stub back when given
 * null. Loading goes through loadOnceOrAskToQuit, and raiseCompressionError turns an export's
 * failure report into an exception.
 */
#include "loaders/crypt_library.h"

#include <cstring>

#include "loaders/library_loader.h"

namespace vantor {
namespace {

namespace entry_names {
// These arrays serve as template arguments of unbound, so each export gets its own stub
// instantiation.
constexpr char CompressStream[] = "CompressStream";
constexpr char UnCompressStream[] = "UnCompressStream";
constexpr char SetCompressionPassword[] = "SetCompressionPassword";
constexpr char SetCompressionLevel[] = "SetCompressionLevel";
}  // namespace entry_names

template <const char* Name, typename Function>
constexpr Function unbound() {
  return &UnboundEntry<kCryptLibrary, Name, Function>::call;
}

}  // namespace

// The four exports in binding order.
#define VANTOR_CRYPT_ENTRY_POINTS(X) \
  X(CompressStream) X(UnCompressStream) X(SetCompressionPassword) X(SetCompressionLevel)

namespace crypt {
#define VANTOR_CRYPT_DEFINE(name) \
  decltype(&::name) name = unbound<entry_names::name, decltype(&::name)>();
VANTOR_CRYPT_ENTRY_POINTS(VANTOR_CRYPT_DEFINE)
#undef VANTOR_CRYPT_DEFINE
}  // namespace crypt

namespace {

constexpr EntrySlot kCryptSlots[] = {
#define VANTOR_CRYPT_SLOT(name)                                                         \
  {#name, [](void* symbol) {                                                            \
     crypt::name = symbol ? reinterpret_cast<decltype(&::name)>(symbol)                 \
                          : unbound<entry_names::name, decltype(&::name)>();            \
   }},
    VANTOR_CRYPT_ENTRY_POINTS(VANTOR_CRYPT_SLOT)
#undef VANTOR_CRYPT_SLOT
};

LibraryBinding cryptBinding(kCryptLibrary, kCryptSlots);

}  // namespace

bool LoadCryptLibraryOnce() {
  return loadOnceOrAskToQuit(cryptBinding,
                             "Missing required libmxecrypt7.so.\r\r"
                             "This file is part of the Vantor MXE engine.");
}

bool LoadCryptLibrary(const std::filesystem::path& library) { return cryptBinding.load(library); }
void FreeCryptLibrary() noexcept { cryptBinding.unload(); }
const std::string& CryptLibraryLoadError() noexcept { return cryptBinding.lastError(); }

void raiseCompressionError(int32_t result, const MxeError& error) {
  if (result == 0) return;
  // strnlen keeps the read within the field's size, even for a report that fills the field with no
  // zero byte.
  std::string kind(error.kind, strnlen(error.kind, sizeof error.kind));
  std::string message(error.message, strnlen(error.message, sizeof error.message));
  // Example: an empty kind and an empty message throw ECompressionError("Exception", "compression
  // failed").
  if (kind.empty()) kind = "Exception";
  throw ECompressionError(std::move(kind), message.empty() ? "compression failed" : message);
}

}  // namespace vantor
