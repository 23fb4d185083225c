// Copying tables: records into another table or a text file, records from a
// table or a text file into the current area, empty copies of a structure,
// the structure as a table of its own and a table made from such a one; and
// the current record as an XML fragment.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "areas.h"
#include "cross_copy.h"
#include "current_area.h"
#include "driver_loader.h"
#include "engine.h"
#include "errors.h"
#include "staged_copy.h"
#include "structure.h"

using namespace mxe7;

namespace {

// The kinds of text file of the driver's transfer.
constexpr int16_t kTextFirst = 21;
constexpr int16_t kTextLast = 25;
constexpr int16_t kTextUserDelimiter = 25;
constexpr uint16_t kWriteText = 4;
constexpr uint16_t kSameLayout = 1;

bool isTextKind(int16_t kind) { return kind >= kTextFirst && kind <= kTextLast; }

bool numeric(char type) { return type == 'N' || type == 'F'; }

bool sameLayout(const HostArea& a, const HostArea& b) {
  if (a.driver != b.driver || a.recordLength != b.recordLength || a.fields.size() != b.fields.size()) return false;
  for (size_t i = 0; i < a.fields.size(); ++i) {
    const FieldInfo& x = a.fields[i];
    const FieldInfo& y = b.fields[i];
    if (x.name != y.name || x.type != y.type || x.width != y.width || x.decimals != y.decimals) return false;
  }
  return true;
}

// A free alias for a table the engine opens for itself.
std::string helperAlias() {
  for (int n = 1;; ++n) {
    std::string alias = "XFER" + std::to_string(n);
    if (engine().areaOfAlias(alias) == 0) return alias;
  }
}

// Adds a field to the table being defined in the current area as a table's
// header describes it (type letter and stored width): the field a copy gets
// is the very field of its source, "V" fields of every width included.
bool addStoredField(const std::string& name, char type, uint16_t width, uint16_t decimals) {
  Engine& e = engine();
  HostArea* host = e.openArea(e.current());
  if (host == nullptr || !host->defining) return false;
  DBFIELDINFO field{};
  field.name = name.c_str();
  field.length = width;
  field.decimals = decimals;
  switch (type) {
    case 'C': field.typeCode = MXE_VT_STRING; break;
    case 'N':
    case 'F': field.typeCode = MXE_VT_NUMERIC; field.typeLetter = static_cast<uint8_t>(type); break;
    case 'D': field.typeCode = MXE_VT_JULIAN; field.length = 8; break;
    case 'L': field.typeCode = MXE_VT_LOGICAL; break;
    case 'M': field.typeCode = MXE_VT_MEMO; break;
    case 'G': field.typeLetter = 'G'; break;
    case 'V':
      // A date is stored in 3 bytes and an integer in 4; longer fields hold
      // 6 bytes beyond their data area.
      if (width == 3) {
        field.typeCode = MXE_VT_JULIAN;
      } else if (width == 4) {
        field.typeLetter = 'I';
      } else if (width >= 6) {
        field.typeLetter = 'V';
        field.length = static_cast<uint16_t>(width - 6);
      } else {
        field.typeLetter = 0;
      }
      break;
    default: break;
  }
  if (field.typeCode == 0 && field.typeLetter == 0) {
    reportError(6100, name + " " + type);
    host->definitionFailed = true;
    return false;
  }
  if (host->driver->table->dbfAddField(host->area, &field) != 0) {
    host->definitionFailed = true;
    return false;
  }
  return true;
}

// Creates `fileName` with the fields of `source` through the ordinary create
// path and leaves it open; its area number, 0 after a report.
int16_t createLike(const HostArea& source, const char* fileName, const char* alias) {
  if (zr_CreateNew(fileName, alias, source.tableType, static_cast<int16_t>(source.fields.size())) <= 0) return 0;
  for (const FieldInfo& field : source.fields) addStoredField(field.name, field.type, field.width, field.decimals);
  if (zr_CreateExec() == 0) return 0;
  return engine().current();
}

// Runs the driver's transfer on area `number` with that area current, so
// that the driver's callbacks (a filter's fields) see it.
bool runTransfer(int16_t number, DBTRANSINFO& info) {
  HostArea* host = engine().openArea(number);
  if (host == nullptr) return false;
  AreaScope scope(number);
  return host->driver->table->dbfTrans(host->area, &info) != 0;
}

// Copies the visible records of area `from` into area `to`, every field of
// `to` taking the source field of the same name.
bool copyRecords(int16_t from, int16_t to, const char* condition, bool checkTypes) {
  Engine& e = engine();
  HostArea& source = e.areas[from];
  HostArea& target = e.areas[to];
  std::vector<DBTRANSPAIR> pairs;
  for (size_t i = 0; i < source.fields.size(); ++i) {
    const FieldInfo& s = source.fields[i];
    for (size_t j = 0; j < target.fields.size(); ++j) {
      const FieldInfo& t = target.fields[j];
      if (t.name != s.name) continue;
      if (checkTypes && s.type != t.type && !(numeric(s.type) && numeric(t.type))) {
        reportError(400, s.name);
        return false;
      }
      pairs.push_back({static_cast<uint16_t>(i + 1), static_cast<uint16_t>(j + 1)});
    }
  }
  if (pairs.empty()) {
    reportError(500);
    return false;
  }
  // Each driver keeps its own private areas: between two drivers the engine
  // carries the values across.
  if (source.driver != target.driver) return copyAcrossDrivers(from, to, condition, pairs);
  DBSCOPEINFO scope{};
  scope.text.type = MXE_VT_STRING;
  scope.text.data.ptr = const_cast<char*>(condition != nullptr ? condition : "");
  DBTRANSINFO info{};
  info.target = target.area;
  info.scope = &scope;
  info.mode = sameLayout(source, target) ? kSameLayout : 0;
  info.pairCount = static_cast<uint16_t>(pairs.size());
  info.pairs = pairs.data();
  return runTransfer(from, info);
}

// A text transfer on area `number`: written from it or read into it.
bool textTransfer(int16_t number, const char* fileName, int16_t kind, bool write) {
  Engine& e = engine();
  if (fileName == nullptr || *fileName == '\0') {
    reportError(write ? 1600 : 1800, "");
    return false;
  }
  if (kind == kTextUserDelimiter) e.areas[number].area->textDelimiter = e.settings.userDelimiter;
  DBTRANSINFO info{};
  info.textFile = fileName;
  info.textKind = static_cast<uint16_t>(kind);
  info.mode = write ? kWriteText : 0;
  return runTransfer(number, info);
}

// Leaves `number` current again once the engine's own areas are closed.
class CurrentGuard {
 public:
  CurrentGuard() : saved_(engine().current()) {}
  ~CurrentGuard() { engine().task.currentArea = static_cast<uint16_t>(saved_); }
  CurrentGuard(const CurrentGuard&) = delete;
  CurrentGuard& operator=(const CurrentGuard&) = delete;

 private:
  int16_t saved_;
};

void closeHelper(int16_t number) {
  if (number > 0 && engine().openArea(number) != nullptr) closeArea(number);
}

// Character bytes that may delimit a text file's values: not a quote, a line
// end, the end-of-file mark, a digit, a sign or a decimal point (they would
// split the values themselves).
bool validDelimiter(const char* text) {
  if (text == nullptr || text[0] == '\0' || text[1] != '\0') return false;
  const char c = text[0];
  return std::strchr("\"\r\n\x1A" "0123456789+-.", c) == nullptr;
}

}  // namespace

MXE7_EXPORT int16_t zr_CopyFile(const char* targetFile) {
  return entry<int16_t>("zr_CopyFile", 0, [&] {
    Engine& e = engine();
    HostArea* source = e.currentArea();
    if (source == nullptr) return int16_t{0};
    const int16_t from = e.current();
    CurrentGuard guard;
    // A copy is made in a hidden folder beside its target and moved into
    // place once whole. A missing name the create refuses with its report.
    if (targetFile == nullptr || *targetFile == '\0') return truth(createLike(*source, targetFile, "") != 0);
    const auto stage = StagedCopy::beside(targetFile);
    if (!stage) return int16_t{0};
    const int16_t to = createLike(*source, stage->path().c_str(), helperAlias().c_str());
    if (to == 0) return int16_t{0};
    const std::filesystem::path table = tableFileName(e.areas[to]);
    bool ok = copyRecords(from, to, nullptr, false);
    // The new table's records and memos may wait in its caches until the
    // close: a close that cannot write them fails the copy as well.
    ok = closeArea(to) && ok;
    // Long names left beside an earlier table of the name would rename the
    // new table's fields.
    return truth(ok && stage->moveIntoPlace(table.filename().string(), {table.stem().string() + ".LFN"}));
  });
}

MXE7_EXPORT int16_t zr_CopyStructure(const char* fileName, const char* alias) {
  return entry<int16_t>("zr_CopyStructure", 0, [&] {
    Engine& e = engine();
    HostArea* source = e.currentArea();
    if (source == nullptr) return int16_t{0};
    CurrentGuard guard;
    const int16_t to = createLike(*source, fileName, alias);
    closeHelper(to);
    return truth(to != 0);
  });
}

MXE7_EXPORT int16_t zr_CopyStructureExtended(const char* fileName) {
  return entry<int16_t>("zr_CopyStructureExtended", 0, [&] {
    Engine& e = engine();
    HostArea* source = e.currentArea();
    if (source == nullptr) return int16_t{0};
    const std::vector<FieldInfo> fields = source->fields;
    CurrentGuard guard;
    if (zr_CreateNew(fileName, helperAlias().c_str(), source->tableType, 4) <= 0) return int16_t{0};
    zr_CreateField("FIELD_NAME", "C", 10, 0);
    zr_CreateField("FIELD_TYPE", "C", 1, 0);
    zr_CreateField("FIELD_LEN", "N", 5, 0);
    zr_CreateField("FIELD_DEC", "N", 3, 0);
    if (zr_CreateExec() == 0) return int16_t{0};
    const int16_t to = e.current();
    bool ok = true;
    for (const FieldInfo& field : fields) {
      const char type[2] = {field.type, '\0'};
      ok = zr_AppendBlank() != 0 && ok;
      ok = zr_PutString("FIELD_NAME", field.name.substr(0, 10).c_str()) != 0 && ok;
      ok = zr_PutString("FIELD_TYPE", type) != 0 && ok;
      ok = zr_PutLong("FIELD_LEN", field.width) != 0 && ok;
      ok = zr_PutLong("FIELD_DEC", field.decimals) != 0 && ok;
    }
    zr_Commit();
    closeHelper(to);
    return truth(ok);
  });
}

MXE7_EXPORT int16_t zr_CreateFrom(const char* fileName, const char* alias, const char* structureFile,
                                  int16_t tableType) {
  return entry<int16_t>("zr_CreateFrom", 0, [&] {
    Engine& e = engine();
    const int16_t previous = e.current();
    const int16_t structure = zr_Use(structureFile, helperAlias().c_str(), ZR_OPEN_READONLY, tableType);
    if (structure <= 0) return int16_t{0};
    struct Definition {
      std::string name, type;
      int32_t width, decimals;
    };
    std::vector<Definition> fields;
    bool valid = true;
    HostArea& host = e.areas[structure];
    for (const char* name : {"FIELD_NAME", "FIELD_TYPE", "FIELD_LEN", "FIELD_DEC"}) {
      bool found = false;
      for (const FieldInfo& f : host.fields) found = found || f.name == name;
      valid = valid && found;
    }
    if (valid) {
      for (zr_GoTop(); !zr_Eof(); zr_Skip(1)) {
        Definition d{zr_GetTrimString("FIELD_NAME"), zr_GetTrimString("FIELD_TYPE"), zr_GetLong("FIELD_LEN"),
                     zr_GetLong("FIELD_DEC")};
        if (d.name.empty() || d.type.size() != 1 || d.width <= 0 || d.width > 32767 || d.decimals < 0 ||
            d.decimals > 255) {
          valid = false;
          break;
        }
        fields.push_back(std::move(d));
      }
    }
    closeHelper(structure);
    e.task.currentArea = static_cast<uint16_t>(previous);
    if (!valid || fields.empty()) {
      reportError(3150, structureFile);
      return int16_t{0};
    }
    if (zr_CreateNew(fileName, alias, tableType, static_cast<int16_t>(fields.size())) <= 0) return int16_t{0};
    for (const Definition& d : fields)
      addStoredField(upperCase(d.name), upperCase(d.type)[0], static_cast<uint16_t>(d.width), static_cast<uint16_t>(d.decimals));
    return zr_CreateExec();
  });
}

MXE7_EXPORT int16_t zr_CopyFileText(const char* textFile, int16_t fileType) {
  return entry<int16_t>("zr_CopyFileText", 0, [&] {
    Engine& e = engine();
    if (e.currentArea() == nullptr) return int16_t{0};
    if (!isTextKind(fileType)) {
      reportError(6100, std::to_string(fileType));
      return int16_t{0};
    }
    if (textFile == nullptr || *textFile == '\0') return truth(textTransfer(e.current(), textFile, fileType, true));
    const auto stage = StagedCopy::beside(textFile);
    if (!stage) return int16_t{0};
    return truth(textTransfer(e.current(), stage->path().c_str(), fileType, true) &&
                 stage->moveIntoPlace(stage->path().filename().string(), {}));
  });
}

MXE7_EXPORT int16_t zr_AppendFrom(const char* fileName, int16_t sourceType, const char* scope) {
  return entry<int16_t>("zr_AppendFrom", 0, [&] {
    Engine& e = engine();
    HostArea* target = e.currentArea();
    if (target == nullptr) return int16_t{0};
    const int16_t to = e.current();
    if (isTextKind(sourceType)) return truth(textTransfer(to, fileName, sourceType, false));
    CurrentGuard guard;
    const int16_t tableType = sourceType == ZR_TABLE_NONE ? target->tableType : sourceType;
    const int16_t from = zr_Use(fileName, helperAlias().c_str(), ZR_OPEN_READONLY, tableType);
    if (from <= 0) return int16_t{0};
    const bool ok = copyRecords(from, to, scope, true);
    closeHelper(from);
    return truth(ok);
  });
}

MXE7_EXPORT void zr_SetUserDelimiter(const char* delimiter) {
  entryVoid("zr_SetUserDelimiter", [&] {
    if (!validDelimiter(delimiter)) {
      reportError(3250);
      return;
    }
    engine().settings.userDelimiter = delimiter[0];
  });
}

MXE7_EXPORT const char* zr_GetXML(void) {
  return onCurrent<const char*>("zr_GetXML", "", [](const DRIVERFUNCTABLE& d, WORKAREA* a) -> const char* {
    char* text = nullptr;
    d.dbfXmlRec(a, &text);
    return engine().keepText(text != nullptr ? text : "");
  });
}
