// The engine binding and the optional-library loaders against the real
// libraries of the program's folder and against a library that lacks entry
// points: nothing is ever half-bound, and an unbound call throws.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "engine/mxe_engine.h"
#include "loaders/crypt_library.h"
#include "loaders/library_loader.h"
#include "loaders/sql_library.h"
#include "os/ui.h"

namespace vantor {
namespace {

// RTLD_NOLOAD makes dlopen return a handle only when the library is already mapped in this
// process, and it never loads it; the dlclose gives back the reference this probe took, so the
// mapping count stays as it was.
bool libraryMapped(const char* path) {
  void* handle = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  dlclose(handle);
  return true;
}

TEST(EngineBinding, UnboundCallsThrowAndLoadingBindsEveryEntryPoint) {
  TMXEEngine& engine = EngineBinding;
  // The binding is process-wide, so each test first unbinds it and does not rely on what an
  // earlier test left behind.
  engine.FreeDLLs();
  EXPECT_THROW(zr::zr_Version(), ELibraryNotLoaded);
  // The message of the thrown exception names both the library and the entry point that was called
  // unbound.
  try {
    zr::zr_RecCount();
  } catch (const ELibraryNotLoaded& e) {
    EXPECT_NE(std::string(e.what()).find("libmxe7.so"), std::string::npos);
    EXPECT_NE(std::string(e.what()).find("zr_RecCount"), std::string::npos);
  }

  ASSERT_TRUE(LoadEngineOnce()) << engine.LoadError();
  EXPECT_TRUE(engine.IsLoaded());
  // The engine is already bound, so this call returns true without loading it again.
  EXPECT_TRUE(LoadEngineOnce());  // a second load binds nothing again
  EXPECT_NE(std::string(zr::zr_Version()), "");
  // An alias that no open table carries gives work area 0.
  EXPECT_EQ(zr::zr_WorkArea("NOSUCHALIAS"), 0);

  engine.FreeDLLs();
  EXPECT_FALSE(engine.IsLoaded());
  EXPECT_THROW(zr::zr_Version(), ELibraryNotLoaded);
}

TEST(EngineBinding, IncompleteOrMissingLibraryLeavesNothingBound) {
  TMXEEngine& engine = EngineBinding;
  engine.FreeDLLs();

  // INCOMPLETE_ENGINE exports only zr_AddDudenCollation, zr_AddOlmarCollation and zr_Alias, so
  // binding stops on the first entry point it lacks.
  EXPECT_FALSE(engine.LoadDLLs(INCOMPLETE_ENGINE));
  EXPECT_FALSE(engine.IsLoaded());
  EXPECT_NE(engine.LoadError().find("is missing"), std::string::npos) << engine.LoadError();
  // The library is still mapped if the failed load kept its handle open.
  EXPECT_FALSE(libraryMapped(INCOMPLETE_ENGINE)) << "a failed load must unload the library";
  // The entry points it did offer were not kept either.
  EXPECT_THROW(zr::zr_AddDudenCollation(), ELibraryNotLoaded);
  EXPECT_THROW(zr::zr_Alias(1), ELibraryNotLoaded);

  EXPECT_FALSE(engine.LoadDLLs("/nonexistent/libmxe7.so"));
  EXPECT_FALSE(engine.LoadError().empty());
  // dlopen would search the library path for a name without a slash, and LoadDLLs must not do
  // that.
  EXPECT_FALSE(engine.LoadDLLs("libmxe7.so")) << "a bare name must not reach the search path";

  // A failed load does not stop the next one.
  EXPECT_TRUE(LoadEngineOnce()) << engine.LoadError();
  engine.FreeDLLs();
}

TEST(LibraryLoaders, AMissingLibraryIsReportedByNameAndAsksToQuit) {
  std::string shown;
  int quitRequests = 0;
  os::ui::Hooks hooks;
  hooks.showMessage = [&](std::string_view, std::string_view text) { shown = text; };
  hooks.requestQuit = [&] { ++quitRequests; };
  os::ui::Hooks previous = os::ui::installHooks(std::move(hooks));
  // The file never exists, so this slot's binder is never reached.
  EntrySlot slots[] = {{"anything", [](void*) {}}};
  LibraryBinding missing("libnotthere.so", slots);
  // On failure the message passes to the showMessage hook unchanged, and the requestQuit hook is
  // called once.
  EXPECT_FALSE(loadOnceOrAskToQuit(missing, "Missing required file libnotthere.so."));
  EXPECT_EQ(shown, "Missing required file libnotthere.so.");
  EXPECT_EQ(quitRequests, 1);
  // The earlier hooks are put back, so later tests see the user interface as it was.
  os::ui::installHooks(std::move(previous));

  EXPECT_FALSE(LoadSQLLibrary("/nonexistent/libmxesql7.so"));
  EXPECT_THROW(sql::dll_sql_RecCount(1, nullptr, nullptr, 0), ELibraryNotLoaded);
}

TEST(LibraryLoaders, CompressionLibraryBindsAndItsFailuresAreRaisedAgain) {
  ASSERT_TRUE(LoadCryptLibraryOnce()) << CryptLibraryLoadError();
  MxeError error{};
  EXPECT_EQ(crypt::SetCompressionLevel(6, &error), 0);
  // The library refuses level 42, returns a nonzero code and fills error.
  int32_t refused = crypt::SetCompressionLevel(42, &error);
  EXPECT_NE(refused, 0);
  // raiseCompressionError turns that code and record into an ECompressionError.
  EXPECT_THROW(raiseCompressionError(refused, error), ECompressionError);
  FreeCryptLibrary();
  // After the library is freed, the crypt pointers throw again.
  EXPECT_THROW(crypt::SetCompressionLevel(6, nullptr), ELibraryNotLoaded);
}

}  // namespace
}  // namespace vantor
