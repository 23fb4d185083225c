// Copying files between this machine and a server database.
#include <filesystem>

#include "files/server_files.h"
#include "frames/wire_fields.h"
#include "os/file.h"

namespace vantor {

int32_t TVantorServerFiles::FileReceive(const std::string& sDataBaseName, const std::string& srcFile,
                                        const std::string& desFile) {
  if (sDataBaseName.empty() || srcFile.empty()) return 0;
  const std::string target = desFile.empty() ? std::string(fileNamePart(srcFile)) : desFile;
  return reported("VantorConnection.FileReceive", "Error in stream", int32_t(0), [&] {
    FReadStream.Clear();
    vcl::TMemoryStream* answer =
        ClientStreamReceive("0036", PadRight(sDataBaseName, 255) + std::string(fileNamePart(srcFile)));
    // Nothing arrived (or the transfer broke off): the local file stays as it was.
    if (answer == nullptr || answer->Size() == 0) return int32_t(0);
    if (answer->Size() > INT32_MAX) throw EWireField("File too large");
    // The file is written aside and takes the target's place only when whole.
    os::ReplacementFile replacement(std::filesystem::absolute(target));
    replacement.file().writeAt(0, answer->Memory(), size_t(answer->Size()));
    replacement.commit();
    return int32_t(answer->Size());
  });
}

int32_t TVantorServerFiles::FileSend(const std::string& sDataBaseName, const std::string& srcFile,
                                     const std::string& desFile) {
  if (sDataBaseName.empty() || srcFile.empty()) return 0;
  const std::string targetName(fileNamePart(desFile.empty() ? srcFile : desFile));
  if (!os::fileExists(srcFile)) {
    ClientError("VantorConnection.FileSend", "No such file or directory");
    return 0;
  }
  std::string content;
  try {
    content = os::readWholeFile(srcFile);
  } catch (...) {
    ClientError("VantorServer.FileSend", "Opening source:" + srcFile);
    return 0;
  }
  return reported("VantorServer.FileSend", "Copying from source", int32_t(0), [&] {
    if (content.size() > size_t(INT32_MAX) - 510) throw EWireField("File too large");
    FWriteStream.Clear();
    writeBytes(FWriteStream, PadRight(sDataBaseName, 255) + PadRight(targetName, 255));
    writeBytes(FWriteStream, content);
    const int32_t sent = int32_t(FWriteStream.Size() - 510);
    ClientStreamSendReceive("0037");
    FWriteStream.Clear();
    // The answer carries nothing, but a transfer that broke off is no success.
    if (!Connected()) throw EWireField("Connection lost during the transfer");
    return sent;
  });
}

}  // namespace vantor
