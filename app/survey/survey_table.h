// The questionnaire table as the forms use it: the operations of the
// data-access components' table component that the program calls, by their
// names there. The program's table is a TVantorTable over surva.osb; the
// forms know only this interface, so they are built and tested apart from it.
//
// Failures throw (the table component raises EVantorError); the forms let
// them reach the user as the program's unhandled errors. A step that another
// program or workstation holds a lock against past the lock time-out throws
// TableLocked, already in the user's words; one that finds the disk full
// throws os::OsError with the system's error number (ui/system_error_text.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "survey/table_messages.h"
#include "ui/user_error.h"

namespace surva {

// The table refused a step for a lock that another program or workstation
// holds on it: nothing was done, and the step may succeed once the lock is
// gone. The engine's report is the detail.
class TableLocked : public UserError {
 public:
  explicit TableLocked(std::string detail) : UserError(kTableLockedElsewhere, std::move(detail)) {}
};

class SurveyTable {
 public:
  virtual ~SurveyTable() = default;

  // A further table of the same kind (closed, no location), as the schema
  // update's structure table.
  virtual std::unique_ptr<SurveyTable> NewTable() const = 0;

  // DatabaseName (the folder) and TableName, Exclusive, Open and Close.
  virtual void SetLocation(const std::filesystem::path& folder, std::string_view tableName) = 0;
  virtual void SetExclusive(bool exclusive) = 0;
  virtual void Open() = 0;
  virtual void Close() = 0;
  virtual bool Active() const = 0;

  // Navigation; GoTop and GoBottom do nothing while the table is closed.
  virtual void GoTop() = 0;
  virtual void GoBottom() = 0;
  virtual void First() = 0;
  virtual void Next() = 0;
  virtual bool Eof() const = 0;
  virtual int32_t RecNo() const = 0;
  virtual void Go(int32_t recNo) = 0;
  // Seeks a key in the controlling order; false when not found.
  virtual bool Seek(std::string_view key) = 0;

  // Editing through the dataset.
  virtual void Insert() = 0;
  virtual void Edit() = 0;
  virtual void Post() = 0;
  virtual void Cancel() = 0;
  virtual void Delete() = 0;

  // The table's file: its folder and name, ".DBF" added to a name without an extension.
  virtual std::filesystem::path GetFullTableName() = 0;

  // Fields: 0 from GetInteger while the table is closed; texts as the
  // dataset shows them (dates dd.MM.yyyy), cp1252.
  virtual int32_t GetInteger(std::string_view fieldName) = 0;
  virtual int FieldCount() const = 0;
  virtual std::string FieldName(int index) const = 0;
  virtual char FieldType(int index) const = 0;  // 'C', 'N', 'D', 'L', 'M'
  // The characters a field of type 'C' holds; a longer text is cut.
  virtual int FieldSize(int index) const = 0;
  virtual std::string FieldText(std::string_view fieldName) const = 0;
  virtual void SetFieldText(std::string_view fieldName, std::string_view text) = 0;

  // The xBase expression's truth on the current record.
  virtual bool EvalLogical(std::string_view expression) = 0;

  // Orders: the number of a tag, the controlling order (0 natural), rebuild.
  virtual int TagArea(std::string_view tagName) = 0;
  // The tag's key expression, empty when there is no such tag; a tag made in
  // the structural index (needs the table exclusively). False when refused.
  virtual std::string TagKey(std::string_view tagName) = 0;
  virtual bool AddTag(std::string_view tagName, std::string_view expression) = 0;
  virtual int SetOrder(int order) = 0;
  virtual int IndexOrd() const = 0;
  virtual void Reindex() = 0;

  // The engine's optimised query (an empty text lifts it); removes deleted records.
  virtual int32_t Query(std::string_view expression) = 0;
  virtual void Pack() = 0;

  // The schema update's structure table, the table made from it, and the copy of the old records.
  virtual bool CopyStructureExtended(const std::filesystem::path& fileName) = 0;
  virtual bool CreateFrom(const std::filesystem::path& newFileName, const std::filesystem::path& structureFileName,
                          int tableType) = 0;
  virtual bool AppendFrom(const std::filesystem::path& fileName, int sourceType, std::string_view scopeExpression) = 0;
};

}  // namespace surva
