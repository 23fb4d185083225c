#include "transfer/imported_files.h"

#include <QCryptographicHash>

#include <cerrno>
#include <optional>

#include "os/code_page.h"
#include "os/file.h"
#include "os/os_error.h"

namespace surva {

namespace {

constexpr char kListName[] = "surva.imp";
// The list is read a block at a time: it grows by a line per import, and its
// length never sizes our memory.
constexpr size_t kReadBlock = 64 * 1024;

std::filesystem::path listFile(const std::filesystem::path& folder) {
  return os::findFileIgnoringCase(folder, kListName).value_or(folder / kListName);
}

// The fingerprint a line of the list begins with.
std::string_view lineFingerprint(std::string_view line) { return line.substr(0, line.find(' ')); }

}  // namespace

std::string questionnaireFingerprint(const DataPacket& packet, const PacketRecord& record) {
  QCryptographicHash hash(QCryptographicHash::Sha256);
  for (const auto& [position, value] : record.present()) {
    const std::string name = os::toUpper(packet.fields()[position].name);
    if (name == "ID") continue;
    // Each part ends in a zero byte, so that no two questionnaires run together alike.
    const std::string text = record.typedText(position);
    hash.addData(QByteArrayView(name.data(), qsizetype(name.size() + 1)));
    hash.addData(QByteArrayView(text.data(), qsizetype(text.size() + 1)));
  }
  return hash.result().toHex().toStdString();
}

ImportedFiles::ImportedFiles(const std::filesystem::path& tableFile) : folder_(tableFile.parent_path()) {}

bool ImportedFiles::knows(std::string_view fingerprint) const {
  const std::filesystem::path path = listFile(folder_);
  std::optional<os::File> file;
  try {
    file = os::File::open(path, os::Access::ReadOnly, os::Share::DenyNone);
  } catch (const os::OsError& e) {
    if (e.code() == ENOENT) return false;  // nothing imported yet
    throw;
  }
  std::string pending;  // the start of a line the next block ends
  std::string block(kReadBlock, '\0');
  for (uint64_t offset = 0;;) {
    const size_t read = file->readAt(offset, block.data(), block.size());
    offset += read;
    pending.append(block, 0, read);
    size_t start = 0;
    for (size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
      if (lineFingerprint(std::string_view(pending).substr(start, end - start)) == fingerprint) return true;
    }
    pending.erase(0, start);
    if (read < block.size()) return lineFingerprint(pending) == fingerprint;
    // A line never grows past a fingerprint and a number: anything longer is no line of ours.
    if (pending.size() > kReadBlock) pending.clear();
  }
}

void ImportedFiles::add(std::string_view fingerprint, int32_t id) {
  os::File file = os::File::open(listFile(folder_), os::Access::ReadWrite, os::Share::DenyNone,
                                 os::Disposition::OpenOrCreate);
  const uint64_t end = file.size();
  std::string line = std::string(fingerprint) + " " + std::to_string(id) + "\r\n";
  // A line cut short by a crash must not swallow this one.
  if (char last = '\n'; end > 0 && file.readAt(end - 1, &last, 1) == 1 && last != '\n') line.insert(0, "\r\n");
  file.writeAt(end, line.data(), line.size());
  file.flush();
  file.close();
}

}  // namespace surva
