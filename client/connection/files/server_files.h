// Requests about the server itself: its databases, tables, index files,
// users and log, its file system, file transfer between this machine and a
// server database, file tests, the server's clock, and procedures of
// libraries on the server. File names sent to a server database are reduced
// to their name part (after the last "/" or "\"). A received file replaces
// the local one only once it has arrived whole.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sql/sql_requests.h"
#include "vcl/string_list.h"

namespace vantor {

class TVantorServerFiles : public TVantorSqlRequests {
 public:
  // Copies a file of a server database to `desFile` (the source's name part
  // in the current folder when empty). Returns its size; 0 and the local
  // file untouched when nothing arrived.
  int32_t FileReceive(const std::string& sDataBaseName, const std::string& srcFile, const std::string& desFile);
  // Copies a local file into a server database under the name part of
  // `desFile` (of `srcFile` when empty). Returns the bytes sent, 0 on failure.
  int32_t FileSend(const std::string& sDataBaseName, const std::string& srcFile, const std::string& desFile);
  int32_t FileLength(const std::string& sDataBaseName, const std::string& sFileName);
  bool FileExists(const char* sDataBaseName, const char* sFileName) override;
  bool DeleteFile(const char* sDataBaseName, const char* sFileName) override;
  bool DeleteFileExt(const char* sDataBaseName, const char* sFileName);
  bool FileIsInUse(const std::string& sDataBaseName, const std::string& sFileName);
  // The server's local date and time (days since 30 December 1899); 0 on failure.
  double GetServerDateTime();

  // Stream answers (lists are lines of text). nullptr when no answer came,
  // except where ReadStream itself is returned (then empty).
  vcl::TMemoryStream* GetDataBaseNames();
  vcl::TMemoryStream* GetTableNames();  // ReadStream
  vcl::TMemoryStream* GetDLLProcedureNames(const std::string& sDatabaseName);
  vcl::TMemoryStream* GetIndexNames(const std::string& sTableName, int16_t iTableType);
  vcl::TMemoryStream* GetDLLProcs(const std::string& sDLLName);  // ReadStream
  vcl::TMemoryStream* GetFiles(const std::string& sSrchStr);  // ReadStream
  vcl::TMemoryStream* FindDrives();  // ReadStream
  vcl::TMemoryStream* FindDirectories(const std::string& ParentDirectory);  // ReadStream
  vcl::TMemoryStream* FindFiles(const std::string& Directory, const std::string& Mask);  // ReadStream
  vcl::TMemoryStream* GetServerLog();
  // Sends what the caller wrote to WriteStream to the selected procedure.
  vcl::TMemoryStream* vn_ExecDLLProc();
  vcl::TMemoryStream* vn_SetDLLProcName(const std::string& sDatabaseName, const std::string& sProcName);

  // The list answers as lines; empty lists when not connected.
  vcl::TStringList GetTableNamesList(const std::string& sDatabaseName);
  vcl::TStringList GetDatabaseNamesList();
  vcl::TStringList GetUserNamesList();
  void GetUserNames(vcl::TStringList& uList);

 private:
  vcl::TMemoryStream* listRequest(const char* name, const char* code, const std::string& payload, bool readStreamItself);
  bool fileFlag(const char* context, const char* message, const char* code, std::string_view sDataBaseName,
                std::string_view sFileName);
};

// The name part of a path: what follows its last "/" or "\".
std::string_view fileNamePart(std::string_view path);

}  // namespace vantor
