#include "frames/payload_packing.h"

#include "loaders/crypt_library.h"

namespace vantor {

void packPayload(vcl::TMemoryStream& plain, vcl::TMemoryStream& archive) {
  LoadCryptLibraryOnce();
  MxeError error{};
  plain.SetPosition(0);
  MxeStreamAdapter source(plain), dest(archive);
  const int32_t rc = crypt::CompressStream(source.get(), dest.get(), &error);
  raiseCompressionError(rc, error);
  archive.SetPosition(0);
}

bool unpackPayload(vcl::TMemoryStream& archive, vcl::TMemoryStream& plain, int64_t maxSize) {
  plain.Clear();
  try {
    LoadCryptLibraryOnce();
    MxeError error{};
    archive.SetPosition(0);
    MxeStreamAdapter source(archive), dest(plain, maxSize);
    const int32_t rc = crypt::UnCompressStream(source.get(), dest.get(), &error);
    raiseCompressionError(rc, error);
    plain.SetPosition(0);
    return true;
  } catch (...) {
    plain.Clear();
    return false;
  }
}

}  // namespace vantor
