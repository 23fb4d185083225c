// TVantorDatabase: a folder of tables under an alias that tables name as
// their DatabaseName, with passes over the tables that use it and the list
// of the table files in its folder. Every database component of the process
// stands in one list (TVantorDatabaseBase::All) from its creation on.
#pragma once

#include <string>
#include <vector>

#include "table/environment_link.h"
#include "vcl/string_list.h"

namespace vantor {

class TVantorTable;

class TVantorDatabase : public TVantorDatabaseBase {
 public:
  using TVantorDatabaseBase::TVantorDatabaseBase;

  const std::string& DataPath() const override { return FDataPath; }
  void SetDataPath(std::string value) { FDataPath = std::move(value); }
  const std::string& DataPathAlias() const override { return FDataPathAlias; }
  void SetDataPathAlias(std::string value) { FDataPathAlias = std::move(value); }

  // The tables of the program's forms and data modules whose DatabaseName
  // is exactly this alias; nothing when `list` is null.
  void EnumDataSets(std::vector<TVantorTable*>* list);
  // Opening shows a table's failure in a message box and goes on.
  void OpenDataSets();
  void CloseDataSets();
  // The active tables re-read their records.
  void RefreshDataSets();
  // The file names (without folder) in DataPath, or the current folder when
  // it is empty, that end in "." + `extension` in any case of letters, in
  // the order the file system gives them; nothing when `list` is null.
  void EnumTableNames(vcl::TStringList* list, const std::string& extension);

 private:
  std::string FDataPath;
  std::string FDataPathAlias;
};

}  // namespace vantor
