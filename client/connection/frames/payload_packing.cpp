#include "frames/payload_packing.h"

#include "loaders/crypt_library.h"

namespace vantor {

void packPayload(MemoryStream& plain, MemoryStream& archive) {
  LoadCryptLibraryOnce();
  MxeError error{};
  plain.SetPosition(0);
  const int32_t rc = crypt::CompressStream(plain.mxeStream(), archive.mxeStream(), &error);
  raiseCompressionError(rc, error);
  archive.SetPosition(0);
}

bool unpackPayload(MemoryStream& archive, MemoryStream& plain, int64_t maxSize) {
  plain.Clear();
  try {
    LoadCryptLibraryOnce();
    MxeError error{};
    archive.SetPosition(0);
    const int32_t rc = crypt::UnCompressStream(archive.mxeStream(), plain.mxeStream(maxSize), &error);
    raiseCompressionError(rc, error);
    plain.SetPosition(0);
    return true;
  } catch (...) {
    plain.Clear();
    return false;
  }
}

}  // namespace vantor
