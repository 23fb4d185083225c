// Whole tables: opening and closing work areas, making tables and copies of
// them, packing, emptying, encrypting, appending from another table, and
// telling a table file's type.
#include <algorithm>
#include <vector>

#include "engine/engine_reports.h"
#include "engine/mxe_engine.h"
#include "os/os_error.h"
#include "server_api/table_kinds.h"
#include "table_forwarder.h"
#include "wire_text.h"

namespace standin {
namespace {

namespace zr = vantor::zr;

std::string padded255(const char* t) {
  std::string s = text(t).substr(0, kP255);
  s.resize(kP255, ' ');
  return s;
}

// The index definitions of the open table for the opening answer: name,
// fields, source, expression, then the six option flags.
std::string indexDefinitions(int16_t& count) {
  const int16_t tags = std::max<int16_t>(zr::zr_TagCount(), 0);
  std::vector<ZR_TAGINFO> info(static_cast<size_t>(tags));
  ZR_TAGSINFO all{int32_t(info.size()), info.data()};
  if (!info.empty() && zr::zr_TagInfo(&all) == 0) info.clear();
  std::string defs;
  for (const ZR_TAGINFO& t : info) {
    defs += padded255(t.name) + padded255(t.keyExpression) + padded255(t.name) + padded255(t.keyExpression);
    defs += std::string("0") + (t.unique ? "1" : "0") + (t.descending ? "1" : "0") + "0" + "1" + "0";
  }
  count = int16_t(info.size());
  return defs;
}

// The type of a table file by its files, as a client tells it locally: 4
// dBase with DBT memos (the NZR driver's here), 2 FoxPro with memo or
// Visual FoxPro, 3 NZR with ZMT memos or without memo fields beside an NZR
// index; 0 for a table that cannot be read and anything else. A folder that
// cannot be listed fails the request (os::OsError).
int16_t tableFileType(const std::filesystem::path& file) {
  uint8_t version = 0;
  try {
    version = vantor::TableVersionOf(file);
  } catch (const os::OsError&) {
    return 0;
  }
  return int16_t(vantor::TableFilesOf(file, version).kind.type);
}

// What the opening answer says went wrong: for a failed open the engine's
// first report (or a text of its own); for an open that went through, a
// tag the engine found may not hold the table's records (800), which the
// client must hear of, as a local open tells its program.
struct OpenReport {
  int32_t code = 0;
  std::string text;
};

OpenReport openReport(int16_t area) {
  constexpr int32_t kRebuildIndex = 800;
  const std::vector<vantor::EngineReport>& reports = vantor::EngineReportsSinceForget();
  if (area < 1) {
    if (reports.empty()) return {1, "Cannot open table"};
    return {reports.front().code > 0 ? reports.front().code : 1, reports.front().text};
  }
  for (const vantor::EngineReport& report : reports)
    if (report.code == kRebuildIndex) return {report.code, report.text};
  return {};
}

// Every open gets an alias of its own, as a server gives it: the file's
// name, with a number after it while a table of that name is open already
// (one table opened twice on a connection, by two components).
std::string freeAlias(const std::filesystem::path& file) {
  const std::string base = file.stem().string();
  std::string alias = base;
  for (int n = 2; zr::zr_WorkArea(alias.c_str()) != 0; ++n) alias = base + "_" + std::to_string(n);
  return alias;
}

}  // namespace

void TableForwarder::addTableOpening() {
  auto& op = operations_;
  // Table opening in one answer: area, counts, record size, encryption,
  // index condition, order and the index definitions.
  op["0469"] = [this](std::string_view p) {
    PayloadFields f(p);
    const std::filesystem::path path = databaseFile(f);
    const int16_t openMode = int16_t(f.decField(1));
    const int16_t tableType = int16_t(f.decField(1));
    const std::string password = f.padded(kP255);
    const bool turboRead = f.flag();
    const std::string indexName = f.padded(kP255);
    const int16_t epoch = int16_t(f.hexField(4)), dateFormat = int16_t(f.hexField(4));
    const int16_t memoBlockSize = int16_t(f.hexField(4));
    const bool deleted = f.flag(), century = f.flag(), softSeek = f.flag(), exact = f.flag();
    const bool translate = f.flag(), applySettings = f.flag();
    const int16_t commitLevel = int16_t(parseDec(f.tail()));
    if (applySettings) {
      zr::zr_SetEpoch(epoch);
      zr::zr_SetDateFormat(dateFormat);
      zr::zr_SetMemoBlockSize(memoBlockSize);
      zr::zr_SetDeleted(deleted ? -1 : 0);
      zr::zr_SetCentury(century ? -1 : 0);
      zr::zr_SetSoftSeek(softSeek ? -1 : 0);
      zr::zr_SetExact(exact ? -1 : 0);
    }
    zr::zr_SetTranslate(translate ? -1 : 0);
    vantor::ForgetEngineReports();
    const int16_t area = zr::zr_UseEx(path.c_str(), freeAlias(path).c_str(), openMode, tableType, commitLevel);
    const OpenReport report = openReport(area);
    if (area < 1) {
      return hex(0, 4) + hex(0, 8) + hex(0, 8) + hex(0, 8) + "N" + std::string(kP255, ' ') + hex(0, 4) +
             hex(0, 4) + hex(0, 8) + hex(report.code, 8) + report.text;
    }
    opened(area, path.parent_path());
    currentArea_ = area;
    // The table's key applies to the area it is set on, as a local table sets it.
    if (!password.empty()) zr::zr_SetPassword(password.c_str());
    zr::zr_SetTurboRead(turboRead ? -1 : 0);
    if (!indexName.empty()) zr::zr_SetOrder(zr::zr_TagArea(indexName.c_str()));
    int16_t count = 0;
    const std::string defs = indexDefinitions(count);
    return hex(area, 4) + hex(zr::zr_RecCount(), 8) + hex(zr::zr_FieldCount(), 8) + hex(zr::zr_RecSize(), 8) +
           yn(zr::zr_IsEncrypted(0)) + padded255(zr::zr_IndexCondition()) + hex(zr::zr_IndexOrd(), 4) +
           hex(count, 4) + hex(int64_t(defs.size()), 8) + defs + hex(report.code, 8) + report.text;
  };
  auto plainOpen = [this](std::string_view p, bool withMode) {
    PayloadFields f(p);
    const std::filesystem::path path = databaseFile(f);
    const int16_t openMode = int16_t(f.decField(1));
    const int16_t tableType = int16_t(f.decField(1));
    const int16_t commitLevel = int16_t(withMode && !f.tail().empty() ? parseDec(f.tail()) : 1);
    const int16_t area = zr::zr_UseEx(path.c_str(), freeAlias(path).c_str(), openMode, tableType, commitLevel);
    opened(area, path.parent_path());
    restoreClientArea();
    return hex(std::max<int16_t>(area, 0), 4);
  };
  op["0467"] = [plainOpen](std::string_view p) { return plainOpen(p, true); };
  op["0468"] = [plainOpen](std::string_view p) { return plainOpen(p, false); };
  op["0523"] = [this](std::string_view) {
    zr::zr_Close();
    areaFolders_.erase(currentArea_);
    return std::string();
  };
  auto closeAll = [this](std::string_view) {
    zr::zr_CloseAll();
    areaFolders_.clear();
    currentArea_ = 0;
    return std::string();
  };
  op["0565"] = closeAll;
  op["0465"] = closeAll;
  op["0638"] = [this](std::string_view p) {
    PayloadFields f(p);
    const std::filesystem::path path = databaseFile(f);
    return dec(tableFileType(path));
  };
}

void TableForwarder::addTableFiles() {
  auto& op = operations_;
  op["0521"] = [](std::string_view) { return stepAnswer([] { return zr::zr_Pack(); }); };
  op["0522"] = [](std::string_view) { return stepAnswer([] { return zr::zr_Zap(); }); };
  op["0537"] = [](std::string_view) { return yn(zr::zr_DbfDecrypt()); };
  op["0538"] = [](std::string_view) { return yn(zr::zr_DbfEncrypt()); };
  op["0535"] = [this](std::string_view p) { return yn(zr::zr_CopyFile(areaFile(p).c_str())); };
  op["0536"] = [this](std::string_view p) {
    PayloadFields f(p);
    const std::filesystem::path file = areaFile(f.raw(kP255));
    return yn(zr::zr_CopyFileText(file.c_str(), int16_t(f.hexField(4))));
  };
  op["0622"] = [this](std::string_view p) {
    PayloadFields f(p);
    const std::filesystem::path file = areaFile(f.raw(kP255));
    const std::string alias = f.padded(kP255);
    const int16_t made = zr::zr_CopyStructure(file.c_str(), alias.c_str());
    restoreClientArea();
    return yn(made);
  };
  op["0623"] = [this](std::string_view p) { return yn(zr::zr_CopyStructureExtended(areaFile(p).c_str())); };
  op["0474"] = [this](std::string_view p) {
    PayloadFields f(p);
    const std::filesystem::path file = areaFile(f.raw(kP255));
    const int16_t sourceType = int16_t(f.decField(kP10));
    const std::string scope = f.padded(kP255);
    return yn(zr::zr_AppendFrom(file.c_str(), sourceType, scope.c_str()));
  };

  // Making a table: its fields and the final step go to the table being
  // defined, whichever area the client has current meanwhile (a structure
  // copy reads its source's fields between them).
  op["0562"] = [this](std::string_view p) {
    PayloadFields f(p);
    const std::filesystem::path path = databaseFile(f);
    const int16_t tableType = int16_t(f.hexField(1));
    const int16_t fields = int16_t(f.hexField(8));
    const int16_t area = zr::zr_CreateNew(path.c_str(), nullptr, tableType, fields);
    opened(area, path.parent_path());
    definingArea_ = area;
    restoreClientArea();
    return dec(area);
  };
  op["0560"] = [this](std::string_view p) {
    PayloadFields f(p);
    const std::string name = f.padded(kP10), type = f.padded(kP10);
    const int16_t length = int16_t(f.decField(kP10));
    const int16_t decimals = int16_t(f.decField(kP10));
    if (definingArea_ > 0) zr::zr_Select(definingArea_);
    zr::zr_CreateField(name.c_str(), type.c_str(), length, decimals);
    restoreClientArea();
    return std::string();
  };
  op["0559"] = [this](std::string_view) {
    if (definingArea_ > 0) zr::zr_Select(definingArea_);
    const int16_t made = zr::zr_CreateExec();
    if (!made) areaFolders_.erase(definingArea_);
    definingArea_ = 0;
    restoreClientArea();
    return yn(made);
  };
  op["0561"] = [this](std::string_view p) {
    PayloadFields f(p);
    const std::filesystem::path file = areaFile(f.raw(kP255));
    const std::string alias = f.padded(kP255);
    const std::filesystem::path structure = areaFile(f.raw(kP255));
    const int16_t tableType = int16_t(f.decField(kP10));
    const int16_t made =
        zr::zr_CreateFrom(file.c_str(), alias.empty() ? nullptr : alias.c_str(), structure.c_str(), tableType);
    // The new table stays open under its alias, where the client finds and closes it.
    if (made) opened(zr::zr_WorkArea(alias.c_str()), file.parent_path());
    restoreClientArea();
    return yn(made);
  };
}

}  // namespace standin
