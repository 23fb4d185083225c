// The exceptions of the compression library. Each carries the class name the
// callers know (what the exports put into MxeError::kind) and its message.
#pragma once

#include <stdexcept>
#include <string>

namespace mxezip {

class ZipError : public std::runtime_error {
 public:
  ZipError(const char* kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
  const char* kind() const noexcept { return kind_; }

 private:
  const char* kind_;
};

#define MXE_ZIP_ERROR(Name)                                                      \
  class Name : public ZipError {                                                 \
   public:                                                                       \
    explicit Name(const std::string& message) : ZipError(#Name, message) {}      \
  };

// No end record was found in a non-empty archive.
MXE_ZIP_ERROR(EIncompleteZip)
// The directory is damaged beyond what the local headers can rebuild.
MXE_ZIP_ERROR(EBadZipFile)
// Compressed data end early or are damaged.
MXE_ZIP_ERROR(EFatalUnzipError)
// An entry expands to more bytes than its directory says.
MXE_ZIP_ERROR(EBiggerThanUncompressed)
// The destination stream took fewer bytes than written.
MXE_ZIP_ERROR(ECantWriteUCF)
// The archive stream took fewer bytes than written.
MXE_ZIP_ERROR(ENotEnoughRoom)
// The expanded bytes do not carry the CRC the archive states.
MXE_ZIP_ERROR(EBadCRC)
// An entry uses a compression method this library cannot expand.
MXE_ZIP_ERROR(EUnknownCompressionMethod)
// An entry is encrypted; the library expands no encrypted entries.
MXE_ZIP_ERROR(EEncryptedEntry)
// An entry or input is larger than the library accepts.
MXE_ZIP_ERROR(EZipLimitExceeded)
// Memory for the decoding tables could not be had.
MXE_ZIP_ERROR(EOutOfMemory)
// A setting was given a value outside its range.
MXE_ZIP_ERROR(EInvalidSetting)
// A caller's stream reported an error.
MXE_ZIP_ERROR(EStreamError)

#undef MXE_ZIP_ERROR

}  // namespace mxezip
