#include "files/server_files.h"

#include "frames/wire_fields.h"

namespace vantor {

std::string_view fileNamePart(std::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::vector<std::string> listLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(start, end - start));
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
    start = end + 1;
  }
  return lines;
}

bool TVantorServerFiles::fileFlag(const char* context, const char* message, const char* code,
                                  const std::string& sDataBaseName, const std::string& sFileName) {
  if (sDataBaseName.empty() || sFileName.empty()) return false;
  return reported(context, message, false, [&] {
    return YNToBool(xmit(code, PadRight(sDataBaseName, 255) + PadRight(fileNamePart(sFileName), 255)));
  });
}

int32_t TVantorServerFiles::FileLength(const std::string& sDataBaseName, const std::string& sFileName) {
  if (sDataBaseName.empty() || sFileName.empty()) return 0;
  return reported("FileLength", int32_t(0), [&] {
    return HexFieldToInt(xmit("0038", PadRight(sDataBaseName, 255) + PadRight(fileNamePart(sFileName), 255)));
  });
}

bool TVantorServerFiles::FileExists(const std::string& sDataBaseName, const std::string& sFileName) {
  return fileFlag("VantorConnection.FileExists", "FileExists", "0054", sDataBaseName, sFileName);
}

bool TVantorServerFiles::DeleteFile(const std::string& sDataBaseName, const std::string& sFileName) {
  return fileFlag("VantorConnection.DeleteFile", "DeleteFile", "0055", sDataBaseName, sFileName);
}

bool TVantorServerFiles::DeleteFileExt(const std::string& sDataBaseName, const std::string& sFileName) {
  return fileFlag("VantorConnection.DeleteFile", "DeleteFile", "0055", sDataBaseName, sFileName);
}

bool TVantorServerFiles::FileIsInUse(const std::string& sDataBaseName, const std::string& sFileName) {
  return fileFlag("VantorConnection.FileIsInUse", "FileIsInUse", "0071", sDataBaseName, sFileName);
}

double TVantorServerFiles::GetServerDateTime() {
  return silent(0.0, [&] { return FieldToFloat(xmit("0056", "")); });
}

MemoryStream* TVantorServerFiles::listRequest(const char* name, const char* code, const std::string& payload,
                                              bool readStreamItself) {
  return reported(name, static_cast<MemoryStream*>(nullptr), [&] {
    MemoryStream* answer = ClientStreamReceive(code, payload);
    if (readStreamItself) {
      FReadStream.SetPosition(0);
      return &FReadStream;
    }
    return answer;
  });
}

MemoryStream* TVantorServerFiles::GetDataBaseNames() { return listRequest("GetDataBaseNames", "0039", "", false); }

MemoryStream* TVantorServerFiles::GetTableNames() { return listRequest("GetTableNames", "0040", FDataBaseName, true); }

MemoryStream* TVantorServerFiles::GetDLLProcedureNames(const std::string& sDatabaseName) {
  return reported("VantorConnection.GetProcedureNames", "GetProcedureNames", static_cast<MemoryStream*>(nullptr),
                  [&] { return ClientStreamReceive("0043", PadRight(sDatabaseName, 255)); });
}

MemoryStream* TVantorServerFiles::GetIndexNames(const std::string& sTableName, int16_t iTableType) {
  return reported("GetIndexNames", static_cast<MemoryStream*>(nullptr), [&] {
    return ClientStreamReceive("0046", PadRight(FDataBaseName, 255) + PadRight(sTableName, 255) +
                                           IntToDecField(iTableType));
  });
}

MemoryStream* TVantorServerFiles::GetDLLProcs(const std::string& sDLLName) {
  return reported("GetDLLProcs", static_cast<MemoryStream*>(nullptr), [&] {
    ClientStreamReceive("0057", PadRight(FDataBaseName, 255) + PadRight(sDLLName, 255));
    FReadStream.SetPosition(0);
    return &FReadStream;
  });
}

MemoryStream* TVantorServerFiles::GetFiles(const std::string& sSrchStr) {
  return reported("GetFiles", static_cast<MemoryStream*>(nullptr), [&] {
    ClientStreamReceive("0058", PadRight(GetSQLDataPath(), 255) + PadRight(sSrchStr, 255));
    FReadStream.SetPosition(0);
    return &FReadStream;
  });
}

MemoryStream* TVantorServerFiles::FindDrives() { return listRequest("FindDrives", "0059", "", true); }

MemoryStream* TVantorServerFiles::FindDirectories(const std::string& ParentDirectory) {
  return reported("FindDirectories", static_cast<MemoryStream*>(nullptr), [&] {
    ClientStreamReceive("0060", PadRight(ParentDirectory, 255));
    FReadStream.SetPosition(0);
    return &FReadStream;
  });
}

MemoryStream* TVantorServerFiles::FindFiles(const std::string& Directory, const std::string& Mask) {
  return reported("FindFiles", static_cast<MemoryStream*>(nullptr), [&] {
    ClientStreamReceive("0061", PadRight(Directory, 255) + PadRight(Mask, 255));
    FReadStream.SetPosition(0);
    return &FReadStream;
  });
}

MemoryStream* TVantorServerFiles::GetServerLog() { return listRequest("GetServerLog", "0073", "", false); }

MemoryStream* TVantorServerFiles::vn_ExecDLLProc() {
  if (!Connected()) {
    ClientError("VantorConnection.ExecProc", "VantorConnection not connected");
    return nullptr;
  }
  return reported("VantorConnection.ExecProc", "ExecProc", static_cast<MemoryStream*>(nullptr),
                  [&] { return ClientStreamSendReceive("0042"); });
}

MemoryStream* TVantorServerFiles::vn_SetDLLProcName(const std::string& sDatabaseName, const std::string& sProcName) {
  if (sProcName.empty() || !Connected()) return nullptr;
  return reported("SetDLLProcName", static_cast<MemoryStream*>(nullptr),
                  [&] { return ClientStreamReceive("0044", PadRight(sDatabaseName, 255) + PadRight(sProcName, 255)); });
}

std::vector<std::string> TVantorServerFiles::GetTableNamesList(const std::string& sDatabaseName) {
  if (!Connected()) return {};
  const std::string kept = FDataBaseName;
  FDataBaseName = sDatabaseName;
  MemoryStream* answer = nullptr;
  try {
    answer = GetTableNames();
  } catch (...) {
    FDataBaseName = kept;
    throw;
  }
  FDataBaseName = kept;
  return answer ? listLines(answer->Text()) : std::vector<std::string>();
}

std::vector<std::string> TVantorServerFiles::GetDatabaseNamesList() {
  if (!Connected()) return {};
  MemoryStream* answer = GetDataBaseNames();
  return answer ? listLines(answer->Text()) : std::vector<std::string>();
}

std::vector<std::string> TVantorServerFiles::GetUserNamesList() {
  if (!Connected()) return {};
  MemoryStream* answer = listRequest("GetUserNames", "0062", "", false);
  return answer ? listLines(answer->Text()) : std::vector<std::string>();
}

void TVantorServerFiles::GetUserNames(std::vector<std::string>& uList) {
  uList.clear();
  if (!Connected()) return;
  MemoryStream* answer = listRequest("GetUserNames", "0062", "", false);
  if (answer) uList = listLines(answer->Text());
}

}  // namespace vantor
