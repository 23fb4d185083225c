// Typed columns of a result set. A column knows its type, where its value
// sits in a row and which table field it was taken from; its value lives in
// the result set's current row and is read and written through the typed
// operations of the column's subclass. A read or write the type does not
// support raises the engine error of that conversion.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sql_utils.h"

namespace mxesql {

class TResultSet;
class TSQLBaseTable;
class TqvFields;

// Result column types: the expression type codes.
enum : uint8_t {
  dtString = 0,
  dtCurrency = 1,
  dtFloat = 2,
  dtDateTime = 3,
  dtLargeInt = 4,
  dtInteger = 5,
  dtBoolean = 6,
  dtGuid = 7,
};

// A string column holds at most this many bytes.
inline constexpr int32_t kMaxStringColumn = 8192;
// A string column's value in a row: the address of its text, which the
// result set keeps apart from the rows (a row costs its texts' lengths, not
// a width fixed before the first row).
inline constexpr int32_t kTextSlot = 8;

class TqvField {
 public:
  TqvField(TqvFields* fields, int32_t fieldNo) : Fields(fields), FieldNo(fieldNo) {}
  virtual ~TqvField() = default;

  virtual std::string GetAsString();
  virtual void SetAsString(const std::string& text);
  virtual double GetAsFloat();
  virtual void SetAsFloat(double value);
  virtual int64_t GetAsLargeInt();
  virtual void SetAsLargeInt(int64_t value);
  virtual int64_t GetAsCurrency();
  virtual void SetAsCurrency(int64_t value);
  virtual int32_t GetAsInteger();
  virtual void SetAsInteger(int32_t value);
  virtual bool GetAsBoolean();
  virtual void SetAsBoolean(bool value);
  virtual TGuid GetAsGuid();
  virtual void SetAsGuid(const TGuid& value);
  virtual void Clear() = 0;

  // The value bytes of the current row; false when null or without a row.
  bool GetData(void* buffer);
  void SetData(const void* buffer);
  bool GetIsNull();
  void SetNull();
  // A value of the column's own stored type written straight into the
  // current row, the bytes its typed write stores; false, with nothing
  // written, when the column stores another type and the typed write must
  // convert.
  bool StoreOwnInteger(int32_t value);
  bool StoreOwnFloat(double value);
  bool StoreOwnText(std::string_view text);
  void SetDataType(uint8_t type) { DataType = type; }
  void SetFieldName(const std::string& name) {
    FieldName = name;
    OrigFieldName = name;
  }
  // Stores the table and the width a text read of the value takes.
  void SetSourceTable(TSQLBaseTable* table);
  const std::string& QualifiedName() const { return OrigFieldName; }
  // Inline: a row's every value is read and written through it.
  TResultSet& ResultSet() const;

  std::string DisplayName;
  bool ReadOnly = false;
  bool Required = false;
  std::string DefaultValue;
  double NumericAttr = 0;
  bool Identity = false;
  bool Indexed = false;
  std::string TableName;
  std::string TableAlias;
  TqvFields* Fields;
  std::string FieldName;
  std::string OrigFieldName;
  std::string SearchName;
  uint8_t DataType = dtString;
  // Bytes of the value in a row; of a string column its width instead: the
  // size it was made with or its longest text, whichever is larger.
  int32_t DataSize = 0;
  // The most characters a string column's text keeps: the size of a column
  // declared CHAR(n) or VARCHAR(n), else every one up to kMaxStringColumn.
  int32_t TextLimit = kMaxStringColumn;
  int32_t RowOffset = 0;
  bool IsHidden = false;
  TSQLBaseTable* SourceTable = nullptr;
  int32_t SourceFieldIndex = -1;
  int16_t CastType = 0;
  int16_t CastSize = 0;
  int32_t FieldNo;
  int32_t SourceTextWidth = 0;
  int32_t Position = 0;
  bool IsInternal = false;
  // A 64-bit integer column with a value beyond 32 bits among the result's
  // rows (TMemResultSet::SettleLayout).
  bool HoldsWideValues = false;

 protected:
  // Reads the value bytes into `out` (DataSize bytes); false when null.
  bool read(void* out);

 private:
  friend class TMemResultSet;
  // A string column's width grows with the texts written into it, also one
  // taken from a text field (a UNION's second SELECT writes longer texts).
  void widenTo(int32_t length) {
    DataSize = std::max(DataSize, length);
    if (SourceTextWidth != 0 || SourceFieldIndex < 0 || SourceTable == nullptr)
      SourceTextWidth = std::max(SourceTextWidth, length);
  }
};

class TqvStringField : public TqvField {
 public:
  using TqvField::TqvField;
  std::string GetAsString() override;
  void SetAsString(const std::string& text) override;
  double GetAsFloat() override;
  void SetAsFloat(double value) override;
  int32_t GetAsInteger() override;
  void SetAsInteger(int32_t value) override;
  bool GetAsBoolean() override;
  void SetAsBoolean(bool value) override;
  void Clear() override;
};

class TqvFloatField : public TqvField {
 public:
  using TqvField::TqvField;
  std::string GetAsString() override;
  void SetAsString(const std::string& text) override;
  double GetAsFloat() override;
  void SetAsFloat(double value) override;
  int32_t GetAsInteger() override;
  void SetAsInteger(int32_t value) override;
  void Clear() override;
};

class TqvDateTimeField : public TqvFloatField {
 public:
  using TqvFloatField::TqvFloatField;
  std::string GetAsString() override;
  void SetAsString(const std::string& text) override;
};

class TqvIntegerField : public TqvField {
 public:
  using TqvField::TqvField;
  std::string GetAsString() override;
  void SetAsString(const std::string& text) override;
  double GetAsFloat() override;
  void SetAsFloat(double value) override;
  int64_t GetAsLargeInt() override;
  void SetAsLargeInt(int64_t value) override;
  int32_t GetAsInteger() override;
  void SetAsInteger(int32_t value) override;
  void Clear() override;
};

class TqvInt64Field : public TqvField {
 public:
  using TqvField::TqvField;
  std::string GetAsString() override;
  void SetAsString(const std::string& text) override;
  double GetAsFloat() override;
  void SetAsFloat(double value) override;
  int64_t GetAsLargeInt() override;
  void SetAsLargeInt(int64_t value) override;
  int32_t GetAsInteger() override;
  void SetAsInteger(int32_t value) override;
  void Clear() override;
};

class TqvCurrencyField : public TqvField {
 public:
  using TqvField::TqvField;
  std::string GetAsString() override;
  void SetAsString(const std::string& text) override;
  double GetAsFloat() override;
  void SetAsFloat(double value) override;
  int64_t GetAsLargeInt() override;
  void SetAsLargeInt(int64_t value) override;
  int64_t GetAsCurrency() override;
  void SetAsCurrency(int64_t value) override;
  int32_t GetAsInteger() override;
  void SetAsInteger(int32_t value) override;
  void Clear() override;
};

class TqvBooleanField : public TqvField {
 public:
  using TqvField::TqvField;
  std::string GetAsString() override;
  void SetAsString(const std::string& text) override;
  bool GetAsBoolean() override;
  void SetAsBoolean(bool value) override;
  void Clear() override;
};

class TqvGuidField : public TqvField {
 public:
  using TqvField::TqvField;
  std::string GetAsString() override;
  void SetAsString(const std::string& text) override;
  TGuid GetAsGuid() override;
  void SetAsGuid(const TGuid& value) override;
  void Clear() override;
};

class TqvFields {
 public:
  explicit TqvFields(TResultSet* resultSet) : ResultSet(resultSet) {}
  // Creates the column class of the type, numbered count + 1, and appends it.
  TqvField* Add(uint8_t dataType);
  // Room for `count` columns in all, made before they are added one by one.
  void Reserve(int32_t count) { items_.reserve(static_cast<size_t>(count)); }
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  TqvField* Items(int32_t i) const { return items_.at(static_cast<size_t>(i)).get(); }
  // The first column whose name or search name equals `name` ignoring case.
  TqvField* FindField(const std::string& name) const;
  void Clear() { items_.clear(); }
  // Frees column i; the columns after it are renumbered.
  void Delete(int32_t i);
  // Puts the columns in a new order (a permutation of their indexes).
  void Reorder(const std::vector<int32_t>& order);

  TResultSet* ResultSet;

 private:
  std::vector<std::unique_ptr<TqvField>> items_;
};

inline TResultSet& TqvField::ResultSet() const { return *Fields->ResultSet; }

}  // namespace mxesql
