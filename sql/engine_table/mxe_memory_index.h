// Memory indexes over an engine table: the key of each record is built from
// its field values by the index-key rules of the SQL utilities, so that keys
// of the same fields from another table compare equal.
#pragma once

#include "memory_index.h"

namespace mxesql {

class TMxeTable;

class TMxeMemoryIndex : public TMemIndex {
 public:
  TMxeMemoryIndex(TMemoryIndexes* owner, TMxeTable* table);
  // Brackets removed, cut at ';'; one key field per name.
  int32_t DefineFields(const std::string& fieldList) override;
  // Reads every record of the table into a key entry and sorts them.
  void Build(const std::string& fieldList) override;

 private:
  TMxeTable* table_;
};

class TMxeMemoryIndexes : public TMemoryIndexes {
 public:
  explicit TMxeMemoryIndexes(TMxeTable* table);
  std::unique_ptr<TMemIndex> CreateIndex() override;

 private:
  TMxeTable* table_;
};

// The names of a ';'-separated field list, cut as index keys are cut.
std::vector<std::string> splitFieldList(const std::string& fieldList);

}  // namespace mxesql
