// File operations of the program, on std::filesystem instead of a shell:
// no confirmation questions (present targets are replaced), results as
// truth values. Copies are written aside and renamed over their target, so
// a symbolic link in the target's place is replaced, never written through.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace surva {

class OSLSys {
 public:
  // With failIfExist and a present target: false, nothing done.
  static bool CopyFile(const std::filesystem::path& fromFile, const std::filesystem::path& toFile, bool failIfExist);
  static bool MoveFile(const std::filesystem::path& fromFile, const std::filesystem::path& toFile, bool failIfExist);
  static bool DelFile(const std::filesystem::path& file);
  // Deletes the folder with everything in it; links inside are removed, not followed.
  static bool DelDir(const std::filesystem::path& dir);

  static bool IsDirectory(const std::filesystem::path& path);
  // False for a missing file; true when it cannot be opened exclusively.
  static bool IsFileInUse(const std::filesystem::path& file);
  // True when the file cannot be written, and for a path that does not exist.
  static bool IsReadOnly(const std::filesystem::path& file);

  // The number of files (folders not counted), with those of every subfolder when asked.
  static int GetFilesCountFromDir(const std::filesystem::path& dir, bool includeSubFolders);
  // Adds the files of rootFolder matching mask (* and ?, any case); with
  // recurse each subfolder first, depth first, in name order.
  static void FindAllFiles(std::vector<std::filesystem::path>& fileList, const std::filesystem::path& rootFolder,
                           const std::string& mask, bool recurse);
  // Moves every entry of fromDir into toDir and then deletes fromDir; a
  // failed move leaves fromDir, gives false and a line "<path> konnte nicht
  // verschoben werden." (each ended by CR LF) in errorText.
  static bool MoveAllFiles(const std::filesystem::path& fromDir, const std::filesystem::path& toDir,
                           std::string& errorText, bool failIfExist);
  // The parent of a folder, with a trailing separator: /A/B/ and /A/B give /A/.
  static std::string GetParentFolder(const std::string& folder);
};

}  // namespace surva
