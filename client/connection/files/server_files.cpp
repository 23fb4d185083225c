/*
 * Builds the file and listing requests a client sends to a server. Each request packs its
 * arguments as fields padded to 255 characters, sends a four-character code, and hands the work to
 * reported() or silent() along with a fallback value of the result type. Yes/no questions go
 * through fileFlag; list requests go through listRequest or call ClientStreamReceive directly.
 * Several of them return FReadStream, a member of this object, rewound to position 0, instead of
 * the pointer the receive call returned.
 */
#include "files/server_files.h"

#include <stdexcept>

#include "frames/wire_fields.h"

namespace vantor {

std::string_view fileNamePart(std::string_view path) {
  // Both kinds of slash count: "C:\\data/t.dbf" gives "t.dbf", a path with no slash is returned
  // whole, and one ending in a slash gives an empty name.
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

namespace {

// A list answer as lines (CR LF, LF or CR between them).
vcl::TStringList lines(vcl::TMemoryStream* answer) {
  vcl::TStringList list;
  // A null answer gives an empty list.
  if (answer) list.SetText(streamText(*answer));
  return list;
}

}  // namespace

bool TVantorServerFiles::fileFlag(const char* context, const char* message, const char* code,
                                  std::string_view sDataBaseName, std::string_view sFileName) {
  // An empty database or file name returns false without sending anything.
  if (sDataBaseName.empty() || sFileName.empty()) return false;
  return reported(context, message, false, [&] {
    // Anything but Y or N (the empty answer of a server that could not look)
    // is no "no": the file may be there.
    const std::string_view answer = xmit(code, PadRight(sDataBaseName, 255) + PadRight(fileNamePart(sFileName), 255));
    if (answer != "Y" && answer != "N") throw std::runtime_error("no answer");
    // By this point the answer is exactly "Y" or "N".
    return YNToBool(answer);
  });
}

int32_t TVantorServerFiles::FileLength(const std::string& sDataBaseName, const std::string& sFileName) {
  // Empty names return 0 without a request; otherwise the single answer field is converted by
  // HexFieldToInt.
  if (sDataBaseName.empty() || sFileName.empty()) return 0;
  return reported("FileLength", int32_t(0), [&] {
    return HexFieldToInt(xmit("0038", PadRight(sDataBaseName, 255) + PadRight(fileNamePart(sFileName), 255)));
  });
}

bool TVantorServerFiles::FileExists(const char* sDataBaseName, const char* sFileName) {
  return fileFlag("VantorConnection.FileExists", "FileExists", "0054", arg(sDataBaseName), arg(sFileName));
}

bool TVantorServerFiles::DeleteFile(const char* sDataBaseName, const char* sFileName) {
  return fileFlag("VantorConnection.DeleteFile", "DeleteFile", "0055", arg(sDataBaseName), arg(sFileName));
}

bool TVantorServerFiles::DeleteFileExt(const char* sDataBaseName, const char* sFileName) {
  // Sends the same code 0055 under the same context and message as DeleteFile.
  return fileFlag("VantorConnection.DeleteFile", "DeleteFile", "0055", arg(sDataBaseName), arg(sFileName));
}

bool TVantorServerFiles::FileIsInUse(const std::string& sDataBaseName, const std::string& sFileName) {
  return fileFlag("VantorConnection.FileIsInUse", "FileIsInUse", "0071", sDataBaseName, sFileName);
}

double TVantorServerFiles::GetServerDateTime() {
  // Any fallback comes from silent(), with 0.0 as the value.
  return silent(0.0, [&] { return FieldToFloat(xmit("0056", "")); });
}

vcl::TMemoryStream* TVantorServerFiles::listRequest(const char* name, const char* code, const std::string& payload,
                                              bool readStreamItself) {
  return reported(name, static_cast<vcl::TMemoryStream*>(nullptr), [&] {
    vcl::TMemoryStream* answer = ClientStreamReceive(code, payload);
    // When readStreamItself is true, the pointer from ClientStreamReceive is dropped and
    // FReadStream is returned from its start.
    if (readStreamItself) {
      FReadStream.SetPosition(0);
      return &FReadStream;
    }
    return answer;
  });
}

vcl::TMemoryStream* TVantorServerFiles::GetDataBaseNames() { return listRequest("GetDataBaseNames", "0039", "", false); }

// The current FDataBaseName is sent as is, without padding, and the answer is read from
// FReadStream.
vcl::TMemoryStream* TVantorServerFiles::GetTableNames() { return listRequest("GetTableNames", "0040", FDataBaseName, true); }

vcl::TMemoryStream* TVantorServerFiles::GetDLLProcedureNames(const std::string& sDatabaseName) {
  return reported("VantorConnection.GetProcedureNames", "GetProcedureNames", static_cast<vcl::TMemoryStream*>(nullptr),
                  [&] { return ClientStreamReceive("0043", PadRight(sDatabaseName, 255)); });
}

vcl::TMemoryStream* TVantorServerFiles::GetIndexNames(const std::string& sTableName, int16_t iTableType) {
  return reported("GetIndexNames", static_cast<vcl::TMemoryStream*>(nullptr), [&] {
    // The table type follows the two padded names as a decimal field.
    return ClientStreamReceive("0046", PadRight(FDataBaseName, 255) + PadRight(sTableName, 255) +
                                           IntToDecField(iTableType));
  });
}

vcl::TMemoryStream* TVantorServerFiles::GetDLLProcs(const std::string& sDLLName) {
  return reported("GetDLLProcs", static_cast<vcl::TMemoryStream*>(nullptr), [&] {
    // The pointer ClientStreamReceive returns is not used; the result is FReadStream, rewound to
    // position 0.
    ClientStreamReceive("0057", PadRight(FDataBaseName, 255) + PadRight(sDLLName, 255));
    FReadStream.SetPosition(0);
    return &FReadStream;
  });
}

vcl::TMemoryStream* TVantorServerFiles::GetFiles(const std::string& sSrchStr) {
  return reported("GetFiles", static_cast<vcl::TMemoryStream*>(nullptr), [&] {
    // The search string is applied in the folder that GetSQLDataPath() gives.
    ClientStreamReceive("0058", PadRight(GetSQLDataPath(), 255) + PadRight(sSrchStr, 255));
    FReadStream.SetPosition(0);
    return &FReadStream;
  });
}

vcl::TMemoryStream* TVantorServerFiles::FindDrives() { return listRequest("FindDrives", "0059", "", true); }

vcl::TMemoryStream* TVantorServerFiles::FindDirectories(const std::string& ParentDirectory) {
  return reported("FindDirectories", static_cast<vcl::TMemoryStream*>(nullptr), [&] {
    ClientStreamReceive("0060", PadRight(ParentDirectory, 255));
    FReadStream.SetPosition(0);
    return &FReadStream;
  });
}

vcl::TMemoryStream* TVantorServerFiles::FindFiles(const std::string& Directory, const std::string& Mask) {
  return reported("FindFiles", static_cast<vcl::TMemoryStream*>(nullptr), [&] {
    ClientStreamReceive("0061", PadRight(Directory, 255) + PadRight(Mask, 255));
    FReadStream.SetPosition(0);
    return &FReadStream;
  });
}

vcl::TMemoryStream* TVantorServerFiles::GetServerLog() { return listRequest("GetServerLog", "0073", "", false); }

vcl::TMemoryStream* TVantorServerFiles::vn_ExecDLLProc() {
  // Unlike most requests here, a missing connection is reported through ClientError before null is
  // returned.
  if (!Connected()) {
    ClientError("VantorConnection.ExecProc", "VantorConnection not connected");
    return nullptr;
  }
  return reported("VantorConnection.ExecProc", "ExecProc", static_cast<vcl::TMemoryStream*>(nullptr),
                  [&] { return ClientStreamSendReceive("0042"); });
}

vcl::TMemoryStream* TVantorServerFiles::vn_SetDLLProcName(const std::string& sDatabaseName, const std::string& sProcName) {
  // An empty procedure name or a missing connection returns null without reporting an error.
  if (sProcName.empty() || !Connected()) return nullptr;
  return reported("SetDLLProcName", static_cast<vcl::TMemoryStream*>(nullptr),
                  [&] { return ClientStreamReceive("0044", PadRight(sDatabaseName, 255) + PadRight(sProcName, 255)); });
}

vcl::TStringList TVantorServerFiles::GetTableNamesList(const std::string& sDatabaseName) {
  if (!Connected()) return {};
  // GetTableNames sends FDataBaseName, so the requested database is put in its place for the call.
  // The caller's value is restored on a normal return and also before an exception is rethrown.
  const std::string kept = FDataBaseName;
  FDataBaseName = sDatabaseName;
  vcl::TMemoryStream* answer = nullptr;
  try {
    answer = GetTableNames();
  } catch (...) {
    FDataBaseName = kept;
    throw;
  }
  FDataBaseName = kept;
  // The lines are split only after FDataBaseName has been restored.
  return lines(answer);
}

vcl::TStringList TVantorServerFiles::GetDatabaseNamesList() {
  if (!Connected()) return {};
  return lines(GetDataBaseNames());
}

vcl::TStringList TVantorServerFiles::GetUserNamesList() {
  if (!Connected()) return {};
  return lines(listRequest("GetUserNames", "0062", "", false));
}

void TVantorServerFiles::GetUserNames(vcl::TStringList& uList) {
  // The list is cleared first, so a missing connection or a null answer leaves it empty.
  uList.Clear();
  if (!Connected()) return;
  vcl::TMemoryStream* answer = listRequest("GetUserNames", "0062", "", false);
  if (answer) uList.SetText(streamText(*answer));
}

}  // namespace vantor
