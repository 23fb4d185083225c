// Field definitions: what a dataset's cursor offers (name, data type, size,
// field number), from which its fields are made, and index definitions: the
// orders a dataset offers. Both lists know whether they are up to date and
// ask their dataset to rebuild them when they are not.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vcl/enum_set.h"

namespace vcl {

class TDataSet;
class TField;

enum class TFieldType {
  ftUnknown,
  ftString,    // fixed-size 8-bit text
  ftSmallint,  // 16-bit integer
  ftInteger,   // 32-bit integer
  ftBoolean,
  ftFloat,
  ftCurrency,
  ftDate,
  ftTime,
  ftDateTime,
  ftBytes,     // fixed-size raw bytes
  ftBlob,
  ftMemo,
  ftGraphic
};

bool IsBlobType(TFieldType type);

class TFieldDef {
 public:
  std::string Name;
  TFieldType DataType = TFieldType::ftUnknown;
  int Size = 0;
  bool Required = false;
  int FieldNo = 0;  // from 1, in the order of the definitions
  int Precision = 0;

  // A new field of the class that serves DataType, named and sized after
  // this definition; nothing for ftUnknown.
  std::unique_ptr<TField> CreateField() const;
};

class TFieldDefs {
 public:
  explicit TFieldDefs(TDataSet* dataSet) : dataSet_(dataSet) {}

  // Appends a definition whose field number is its position from 1.
  TFieldDef& Add(std::string name, TFieldType type, int size = 0, bool required = false);
  void Clear();
  int Count() const noexcept { return int(defs_.size()); }
  TFieldDef& operator[](int index) const { return *defs_.at(size_t(index)); }
  // The definition of that name without regard to case, or nothing.
  TFieldDef* Find(std::string_view name) const;
  int IndexOf(std::string_view name) const;

  bool Updated = false;
  // Has the dataset describe its fields when the definitions are not up to date.
  void Update();

 private:
  TDataSet* dataSet_;
  std::vector<std::unique_ptr<TFieldDef>> defs_;
};

enum class TIndexOption { ixPrimary, ixUnique, ixDescending, ixCaseInsensitive, ixExpression, ixNonMaintained };
using TIndexOptions = TEnumSet<TIndexOption>;

class TIndexDef {
 public:
  std::string Name;
  std::string Fields;      // field names separated by ';', empty for an expression index
  std::string Expression;  // the key expression of an expression index
  TIndexOptions Options;
  std::string Source;      // the index file that holds the order
};

class TIndexDefs {
 public:
  explicit TIndexDefs(TDataSet* dataSet) : dataSet_(dataSet) {}

  TIndexDef& Add(std::string name, std::string fields, TIndexOptions options);
  void Clear();
  int Count() const noexcept { return int(defs_.size()); }
  TIndexDef& operator[](int index) const { return *defs_.at(size_t(index)); }
  TIndexDef* Find(std::string_view name) const;
  int IndexOf(std::string_view name) const;

  bool Updated = false;
  // Has the dataset rebuild the definitions when they are not up to date.
  void Update();

 private:
  TDataSet* dataSet_;
  std::vector<std::unique_ptr<TIndexDef>> defs_;
};

}  // namespace vcl
