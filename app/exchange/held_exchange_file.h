// An exchange file taken for import: held open exclusively from its reading
// to its disposal, so that a second workstation importing the same file at
// the same time cannot read it and store its questionnaire a second time.
// Deleting the file and writing it anew with the identifier given happen
// while it is held, so nobody reads it in between; what is held is always
// the file the name shows.
#pragma once

#include <filesystem>

#include "exchange/data_packet.h"
#include "os/file.h"

namespace surva {

class HeldExchangeFile {
 public:
  // Takes the file. Throws os::SharingViolation while another process or
  // handle holds it, os::OsError with ENOENT when it is gone (also when it
  // was deleted between the open and the taking), EDataPacket for anything
  // but a regular file, other os::OsErrors as the system reports them.
  static HeldExchangeFile take(const std::filesystem::path& path);

  const std::filesystem::path& path() const noexcept { return path_; }
  // The file's questionnaire, read through the held handle. Throws
  // EDataPacket (naming the file) or os::OsError.
  DataPacket load() const;
  // Whether the file can be deleted or written anew here, and is held
  // against every other reader: false on a write-protected medium, in a
  // folder this user may not write, and for a file this user may only
  // read, which can only be held against writers.
  bool changeable() const;
  // Deletes the file and lets it go. Throws os::OsError.
  void remove();
  // Writes the packet as the file's new content in one step (a temporary
  // file in the same folder renamed over it) and lets the file go. Throws
  // EDataPacket or os::OsError; the file is unchanged then.
  void replace(const DataPacket& packet);

 private:
  HeldExchangeFile(std::filesystem::path path, os::File file) : path_(std::move(path)), file_(std::move(file)) {}

  std::filesystem::path path_;
  os::File file_;
};

}  // namespace surva
