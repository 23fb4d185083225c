#include "transfer/imported_files.h"

#include <QCryptographicHash>

#include <cerrno>
#include <charconv>
#include <optional>

#include "os/code_page.h"
#include "os/file.h"
#include "os/folder_listings.h"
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

// What a line notes after its fingerprint: the identifier (0 when it names
// none, a line cut short) and the stored record's fingerprint (empty in a
// line of an earlier version).
ImportedFiles::Import lineImport(std::string_view line) {
  ImportedFiles::Import import;
  const size_t blank = line.find(' ');
  if (blank == std::string_view::npos) return import;
  const char* first = line.data() + blank + 1;
  if (std::from_chars(first, line.data() + line.size(), import.id).ec != std::errc()) import.id = 0;
  if (const size_t second = line.find(' ', blank + 1); second != std::string_view::npos) {
    std::string_view stored = line.substr(second + 1);
    if (stored.ends_with('\r')) stored.remove_suffix(1);
    import.stored = stored;
  }
  return import;
}

// The fingerprint of every field the record fills but its identifier, by
// its name and the text `textOf` gives it, as 64 hex digits.
std::string fingerprintOf(const DataPacket& packet, const PacketRecord& record,
                          const std::function<std::string(size_t field)>& textOf) {
  QCryptographicHash hash(QCryptographicHash::Sha256);
  for (const auto& [position, value] : record.present()) {
    const std::string name = os::toUpper(packet.fields()[position].name);
    if (name == "ID") continue;
    // Each part ends in a zero byte, so that no two questionnaires run together alike.
    const std::string text = textOf(position);
    hash.addData(QByteArrayView(name.data(), qsizetype(name.size() + 1)));
    hash.addData(QByteArrayView(text.data(), qsizetype(text.size() + 1)));
  }
  return hash.result().toHex().toStdString();
}

}  // namespace

std::string questionnaireFingerprint(const DataPacket& packet, const PacketRecord& record) {
  return fingerprintOf(packet, record, [&](size_t field) { return record.typedText(field); });
}

std::string storedFingerprint(const DataPacket& packet, const PacketRecord& record,
                              const std::function<std::string(size_t field)>& tableText) {
  return fingerprintOf(packet, record, tableText);
}

ImportedFiles::ImportedFiles(const std::filesystem::path& tableFile) : folder_(tableFile.parent_path()) {}

std::optional<ImportedFiles::Import> ImportedFiles::importedAs(std::string_view fingerprint) const {
  const std::filesystem::path path = listFile(folder_);
  std::optional<os::File> file;
  try {
    file = os::File::open(path, os::Access::ReadOnly, os::Share::DenyNone);
  } catch (const os::OsError& e) {
    if (e.code() == ENOENT) return std::nullopt;  // nothing imported yet
    throw;
  }
  std::optional<Import> latest;
  auto look = [&](std::string_view line) {
    if (lineFingerprint(line) == fingerprint) latest = lineImport(line);
  };
  std::string pending;  // the start of a line the next block ends
  std::string block(kReadBlock, '\0');
  for (uint64_t offset = 0;;) {
    const size_t read = file->readAt(offset, block.data(), block.size());
    offset += read;
    pending.append(block, 0, read);
    size_t start = 0;
    for (size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
      look(std::string_view(pending).substr(start, end - start));
    }
    pending.erase(0, start);
    if (read < block.size()) {
      look(pending);
      return latest;
    }
    // A line never grows past two fingerprints and a number: anything longer is no line of ours.
    if (pending.size() > kReadBlock) pending.clear();
  }
}

ImportedFiles::Note ImportedFiles::add(std::string_view fingerprint, int32_t id, std::string_view stored) {
  os::File file = os::File::open(listFile(folder_), os::Access::ReadWrite, os::Share::DenyNone,
                                 os::Disposition::OpenOrCreate);
  const uint64_t end = file.size();
  // From here on a failure leaves the list as it was.
  Note note(std::move(file), end);
  std::string line = std::string(fingerprint) + " " + std::to_string(id) + " " + std::string(stored) + "\r\n";
  // A line cut short by a crash must not swallow this one.
  if (char last = '\n'; end > 0 && note.file_.readAt(end - 1, &last, 1) == 1 && last != '\n') {
    line.insert(0, "\r\n");
  }
  note.file_.writeAt(end, line.data(), line.size());
  note.file_.flush();
  return note;
}

ImportedFiles::Note::~Note() {
  if (kept_ || !file_.isOpen()) return;
  // Quiet: the failure the user is told of is the one that ends the import.
  try {
    file_.truncate(before_);
    file_.flush();
    const std::filesystem::path path = file_.path();
    file_.close();
    // A list this note made goes with it: an empty one knows nothing.
    if (before_ == 0) os::removeFile(path);
  } catch (...) {
  }
}

}  // namespace surva
