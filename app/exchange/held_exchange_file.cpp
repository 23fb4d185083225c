#include "exchange/held_exchange_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "exchange/exchange_file.h"
#include "exchange/packet_xml.h"
#include "os/code_page.h"
#include "os/os_error.h"

namespace surva {
namespace {

// Whether `path` names the file `held` has open: another import may have
// deleted or replaced it between our open and our taking it.
bool namesHeldFile(const std::filesystem::path& path, const os::File& held) {
  struct stat st = {};
  if (::stat(path.c_str(), &st) != 0) return false;
  return os::FileIdentity{uint64_t(st.st_dev), uint64_t(st.st_ino)} == held.identity();
}

}  // namespace

HeldExchangeFile HeldExchangeFile::take(const std::filesystem::path& path) {
  // A file replaced under us is taken again by its name: a few rounds are
  // enough, as each replacement needs the file held.
  // Anything but a regular file is refused before it is opened: opening a
  // named pipe would wait for a writer.
  std::error_code error;
  if (auto status = std::filesystem::status(path, error); !error && !std::filesystem::is_regular_file(status)) {
    throw EDataPacket(os::utf8ToAnsi(path.filename().string()) + " ist keine Datei.");
  }
  for (int attempt = 0; attempt < 3; ++attempt) {
    os::File file = os::File::open(path, os::Access::ReadOnly, os::Share::Exclusive);
    if (namesHeldFile(path, file)) return HeldExchangeFile(path, std::move(file));
  }
  throw os::OsError(ENOENT, "open " + path.string());
}

DataPacket HeldExchangeFile::load() const {
  const std::string name = os::utf8ToAnsi(path_.filename().string());
  const uint64_t size = file_.size();
  if (size > kMaxExchangeFileSize) throw EDataPacket(name + " ist zu gro\xDF f\xFCr eine Surva-Austauschdatei.");
  std::string bytes(size, '\0');
  bytes.resize(file_.readAt(0, bytes.data(), bytes.size()));
  return readExchangeBytes(name, bytes);
}

bool HeldExchangeFile::changeable() const {
  // Deleting the file and renaming its new content over it both change the folder.
  const std::filesystem::path folder = path_.has_parent_path() ? path_.parent_path() : std::filesystem::path(".");
  return file_.descriptorWritable() && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

void HeldExchangeFile::remove() {
  // We hold the file exclusively: no one else has it open to lose it.
  if (::unlink(path_.c_str()) != 0) throw os::OsError(errno, "delete " + path_.string());
  file_.close();
}

void HeldExchangeFile::replace(const DataPacket& packet) {
  const std::string bytes = writeDataPacket(packet);
  os::File written = os::createTemporaryFile(path_.parent_path(), ".surva-import-");
  try {
    written.writeAt(0, bytes.data(), bytes.size());
    written.flush();
    std::filesystem::permissions(written.path(), std::filesystem::status(path_).permissions());
    // Renamed over the held file: the name shows the new content at once,
    // and whoever waited for the file gets that.
    written.moveOver(path_);
  } catch (...) {
    std::error_code ignored;
    std::filesystem::remove(written.path(), ignored);
    throw;
  }
  written.close();
  file_.close();
}

}  // namespace surva
