/*
 * Ties a folder of table files to an alias and runs passes over the program's tables that name
 * that alias. EnumDataSets keeps, from every table TVantorSearchObject finds, those whose
 * DatabaseName equals the alias; the open, close and refresh passes gather that list first and
 * then act on it. EnumTableNames reads the folder itself, apart from any table.
 */
#include "environment/vantor_database.h"

#include <filesystem>

#include "os/code_page.h"
#include "os/ui.h"
#include "table/component_search.h"
#include "table/vantor_table.h"

namespace vantor {

void TVantorDatabase::EnumDataSets(std::vector<TVantorTable*>* list) {
  if (list == nullptr) return;
  list->clear();
  TVantorSearchObject search;
  // The comparison is exact and case-sensitive, so a table naming the alias in other letter case
  // is left out.
  for (auto* table = search.SearchFirst<TVantorTable>(); table != nullptr; table = search.SearchNext<TVantorTable>())
    if (table->DatabaseName() == FDataPathAlias) list->push_back(table);
}

void TVantorDatabase::OpenDataSets() {
  std::vector<TVantorTable*> tables;
  EnumDataSets(&tables);
  for (TVantorTable* table : tables) {
    try {
      table->Open();
    } catch (const EVantorError& error) {
      os::ui::showMessage("Error", error.what());
    }
  }
}

void TVantorDatabase::CloseDataSets() {
  std::vector<TVantorTable*> tables;
  EnumDataSets(&tables);
  for (TVantorTable* table : tables) table->Close();
}

void TVantorDatabase::RefreshDataSets() {
  std::vector<TVantorTable*> tables;
  EnumDataSets(&tables);
  for (TVantorTable* table : tables)
    if (table->Active()) table->Refresh();
}

void TVantorDatabase::EnumTableNames(vcl::TStringList* list, const std::string& extension) {
  if (list == nullptr) return;
  list->Clear();
  std::error_code error;
  std::filesystem::path folder = FDataPath;
  // The error_code overloads do not throw: an unreadable folder leaves the list empty.
  if (folder.empty()) folder = std::filesystem::current_path(error);
  // Table files are named as Windows names them: A.DBF and b.dbf are both tables.
  const std::string suffix = "." + extension;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (name.size() > suffix.size() &&
        os::equalsIgnoringCase(std::string_view(name).substr(name.size() - suffix.size()), suffix))
      list->Add(name);
  }
}

}  // namespace vantor
