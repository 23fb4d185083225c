// File operations of the program, on std::filesystem instead of a shell:
// no confirmation questions (present targets are replaced, folders created),
// results as truth values. Copies are written aside and renamed over their
// target, so a symbolic link in the target's place is replaced, never written
// through. Where an operation may show its progress, it goes to the host's
// progress hook. Programs are started with an argument list, never through a
// shell, so blanks and quotes in paths and arguments stay what they are.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace surva {

class OSLSys {
 public:
  // With failIfExist and a present target: false, nothing done. withDialog
  // reports the progress with the file's name.
  static bool CopyFile(const std::filesystem::path& fromFile, const std::filesystem::path& toFile, bool failIfExist,
                       bool withDialog = false);
  static bool MoveFile(const std::filesystem::path& fromFile, const std::filesystem::path& toFile, bool failIfExist);
  static bool DelFile(const std::filesystem::path& file);
  // Deletes the folder with everything in it; links inside are removed, not followed.
  static bool DelDir(const std::filesystem::path& dir);
  // Copies the folder's content into toDir (created when missing), present
  // files replaced; links inside are copied as links, not followed.
  static bool CopyDir(const std::filesystem::path& fromDir, const std::filesystem::path& toDir);
  // Moves the folder to toDir (a copy and delete across file systems);
  // withDialog reports the progress without file names.
  static bool MoveDir(const std::filesystem::path& fromDir, const std::filesystem::path& toDir, bool withDialog);

  // The files matching a pattern's last part (* and ?, any case) in the
  // pattern's folder, copied or moved into the folder toDir (created when
  // missing) or deleted. True when there was nothing to do or all of it went well.
  static bool CopyWildcard(const std::filesystem::path& pattern, const std::filesystem::path& toDir, bool withDialog);
  static bool MoveWildcard(const std::filesystem::path& pattern, const std::filesystem::path& toDir, bool withDialog);
  static bool DelWilcard(const std::filesystem::path& pattern);

  // Writes a desktop entry that starts target with args in workDir, with the
  // icon file's picture (iconNo is a Windows icon index and has no meaning
  // here). A ".lnk" name becomes ".desktop", a name without one gets it.
  // Reports nothing.
  static void CreateLink(const std::filesystem::path& target, const std::vector<std::string>& args,
                         const std::filesystem::path& workDir, const std::filesystem::path& shortCutName,
                         const std::filesystem::path& icon, int iconNo);
  // Starts the file in its own folder (a program directly, anything else
  // with the desktop's opener) and waits until it ends. False for an empty
  // or missing file and when it cannot be started. windowState has no
  // meaning here.
  static bool ExecAndWait(const std::filesystem::path& fileName, const std::vector<std::string>& params,
                          int windowState);
  // The type description of the file, as file managers show it; empty when
  // its type is unknown.
  static std::string GetAssociatedProgramName(const std::filesystem::path& file);
  // The user's desktop folder (XDG), created when missing, with a trailing separator.
  static std::string GetDesktopPath();
  // The version of a Windows program's version resource, "1.2.3.4" plus
  // " debug", " beta", " private", " special" for its flags; "NoVersionInfo"
  // for a file without one.
  static std::string GetFileVersion(const std::filesystem::path& fileName);
  // The same split into its four numbers; false when there is no version.
  static bool GetFileVersion(const std::filesystem::path& fileName, uint16_t& v1, uint16_t& v2, uint16_t& v3,
                             uint16_t& v4);
  // A path on a network file system as the server names it (//server/share/...)
  // when that name is a folder here too; every other path unchanged.
  // failIfDoesNotExist does not change the result.
  static std::string ConvertPathToUNC(const std::string& fileName, bool failIfDoesNotExist);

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
