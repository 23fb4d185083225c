/*
 * Packs and unpacks payloads through the crypt library, loading it before each use. Each call sets
 * the library's process-wide entry name and runs the compress or uncompress call under one mutex,
 * so no other thread can change the name in between. The library's return code is checked only
 * after the lock is released.
 */
#include "frames/payload_packing.h"

#include <mutex>

#include "loaders/crypt_library.h"

namespace vantor {
namespace {

// The library's entry name and its archive object are one per process: a
// call names its entry and packs or unpacks before another may.
std::mutex& libraryUse() {
  static std::mutex mutex;
  return mutex;
}

void useEntryName(const std::string& entryName) {
  MxeError error{};
  raiseCompressionError(crypt::SetCompressionPassword(entryName.c_str(), &error), error);
}

}  // namespace

void packPayload(vcl::TMemoryStream& plain, vcl::TMemoryStream& archive, const std::string& entryName) {
  LoadCryptLibraryOnce();
  MxeError error{};
  plain.SetPosition(0);
  MxeStreamAdapter source(plain), dest(archive);
  int32_t rc = 0;
  {
    const std::lock_guard lock(libraryUse());
    useEntryName(entryName);
    rc = crypt::CompressStream(source.get(), dest.get(), &error);
  }
  raiseCompressionError(rc, error);
  archive.SetPosition(0);
}

void unpackPayload(vcl::TMemoryStream& archive, vcl::TMemoryStream& plain, int64_t maxSize,
                   const std::string& entryName) {
  plain.Clear();
  try {
    LoadCryptLibraryOnce();
    MxeError error{};
    archive.SetPosition(0);
    // The destination adapter is given maxSize, the cap the unpacked output may not pass.
    MxeStreamAdapter source(archive), dest(plain, maxSize);
    int32_t rc = 0;
    {
      const std::lock_guard lock(libraryUse());
      useEntryName(entryName);
      rc = crypt::UnCompressStream(source.get(), dest.get(), &error);
    }
    raiseCompressionError(rc, error);
  } catch (const std::exception& e) {
    // Every failure, including a missing library or a cap overrun, becomes EPayloadNotUnpacked,
    // and the partial output is discarded.
    plain.Clear();
    throw EPayloadNotUnpacked(e.what());
  }
  // A non-empty archive that yields nothing counts as packed under another name, so readFrame can
  // go on to its next name.
  if (archive.Size() > 0 && plain.Size() == 0)
    throw EPayloadNotUnpacked("the archive holds nothing under the entry name in use");
  plain.SetPosition(0);
}

}  // namespace vantor
