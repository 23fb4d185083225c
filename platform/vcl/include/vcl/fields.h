// Field objects: one per column of a dataset, reading and writing the
// current record's value through the dataset's GetFieldData/SetFieldData in
// the field's native form, and converting it to and from text, numbers,
// truth values, dates and variants. Data fields map a column of the cursor;
// calculated fields live in the record buffer's calculated area and are
// filled by OnCalcFields.
//
// Native forms (what GetData/SetData copy): string Size + 1 bytes ending in
// a zero byte; small integer int16; integer int32; Boolean int16 (-1 or 0);
// float and currency double; date int32 day number (1 January of year 1 is
// day 1); time int32 milliseconds since midnight; date-time double
// milliseconds since the start of year 1; bytes Size raw bytes. Blob, memo
// and graphic fields have no native data: their values move through blob
// streams.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "vcl/date_time.h"
#include "vcl/field_defs.h"
#include "vcl/variant.h"

namespace vcl {

class TDataSet;
class TStream;

enum class TFieldKind { fkData, fkCalculated };

class TField {
 public:
  TField(TFieldType type, std::string fieldName, int size = 0);
  virtual ~TField() = default;
  TField(const TField&) = delete;
  TField& operator=(const TField&) = delete;

  const std::string& FieldName() const noexcept { return fieldName_; }
  TFieldType DataType() const noexcept { return dataType_; }
  TFieldKind FieldKind() const noexcept { return fieldKind_; }
  void SetFieldKind(TFieldKind kind) noexcept { fieldKind_ = kind; }
  bool Calculated() const noexcept { return fieldKind_ == TFieldKind::fkCalculated; }
  // The column's number in the cursor, from 1; below 1 for calculated fields.
  int FieldNo() const noexcept { return fieldNo_; }
  int Size() const noexcept { return size_; }
  void SetSize(int size) noexcept { size_ = size; }
  // Bytes of the native value (0 for blobs).
  virtual int DataSize() const = 0;
  bool IsBlob() const noexcept { return IsBlobType(dataType_); }
  TDataSet* DataSet() const noexcept { return dataSet_; }
  // Position in the dataset's field list.
  int Index() const noexcept { return index_; }
  // Offset of a calculated field's slot (flag byte and value) in the calculated area.
  int Offset() const noexcept { return offset_; }

  bool ReadOnly = false;
  bool Visible = true;
  std::function<void(TField&)> OnValidate;
  std::function<void(TField&)> OnChange;

  bool IsNull() const;
  // Stores null (a blob field stores an empty value).
  virtual void Clear();

  virtual std::string AsString() const;
  virtual void SetAsString(std::string_view value);
  virtual int64_t AsInteger() const;
  virtual void SetAsInteger(int64_t value);
  virtual double AsFloat() const;
  virtual void SetAsFloat(double value);
  virtual bool AsBoolean() const;
  virtual void SetAsBoolean(bool value);
  virtual TDateTime AsDateTime() const;
  virtual void SetAsDateTime(TDateTime value);
  // Null for a null value.
  virtual Variant AsVariant() const;
  virtual void SetAsVariant(const Variant& value);
  // The value as shown to a user (numbers in their display format).
  virtual std::string DisplayText() const { return AsString(); }

  // The native value of the current record into `buffer` (which may be null
  // to test for null); false when the value is null.
  bool GetData(void* buffer) const;
  // Stores a native value; null stores null.
  void SetData(const void* buffer);
  // Runs OnValidate with the new native value visible through the getters.
  void Validate(const void* buffer);
  // Runs OnChange.
  void Change();

 protected:
  [[noreturn]] void AccessError(const char* typeName) const;
  // Sets the value from a text through the native setters (shared by
  // SetAsVariant of the numeric and date fields).
  void SetFromVariantText(const Variant& value);

 private:
  friend class TDataSet;

  std::string fieldName_;
  TFieldType dataType_;
  TFieldKind fieldKind_ = TFieldKind::fkData;
  int size_;
  int fieldNo_ = 0;
  int offset_ = 0;
  int index_ = -1;
  TDataSet* dataSet_ = nullptr;
  const void* validating_ = nullptr;
  bool validatingActive_ = false;
};

class TStringField : public TField {
 public:
  TStringField(std::string fieldName, int size) : TField(TFieldType::ftString, std::move(fieldName), size) {}
  int DataSize() const override { return Size() + 1; }
  std::string AsString() const override;
  void SetAsString(std::string_view value) override;
  int64_t AsInteger() const override;
  void SetAsInteger(int64_t value) override { SetAsString(std::to_string(value)); }
  double AsFloat() const override;
  void SetAsFloat(double value) override;
  bool AsBoolean() const override;
  void SetAsBoolean(bool value) override { SetAsString(value ? "T" : "F"); }
  TDateTime AsDateTime() const override;
  void SetAsDateTime(TDateTime value) override;
  Variant AsVariant() const override;
  void SetAsVariant(const Variant& value) override { value.IsNull() ? Clear() : SetAsString(value.AsString()); }
};

class TNumericField : public TField {
 public:
  using TField::TField;
  // A FormatFloat picture for DisplayText ("0.00"); empty shows AsString.
  std::string DisplayFormat;
  int Precision = 15;
  std::string DisplayText() const override;
  void SetAsVariant(const Variant& value) override;
  bool AsBoolean() const override { return AsInteger() != 0; }
  void SetAsBoolean(bool value) override { SetAsInteger(value ? 1 : 0); }
};

class TIntegerField : public TNumericField {
 public:
  TIntegerField(std::string fieldName) : TNumericField(TFieldType::ftInteger, std::move(fieldName)) {}
  int DataSize() const override { return DataType() == TFieldType::ftSmallint ? 2 : 4; }
  std::string AsString() const override;
  void SetAsString(std::string_view value) override;
  int64_t AsInteger() const override;
  void SetAsInteger(int64_t value) override;
  double AsFloat() const override { return double(AsInteger()); }
  void SetAsFloat(double value) override;
  Variant AsVariant() const override;

 protected:
  TIntegerField(TFieldType type, std::string fieldName) : TNumericField(type, std::move(fieldName)) {}
  int64_t minValue() const;
  int64_t maxValue() const;
};

class TSmallintField : public TIntegerField {
 public:
  TSmallintField(std::string fieldName) : TIntegerField(TFieldType::ftSmallint, std::move(fieldName)) {}
};

class TFloatField : public TNumericField {
 public:
  TFloatField(std::string fieldName) : TNumericField(TFieldType::ftFloat, std::move(fieldName)) {}
  int DataSize() const override { return 8; }
  std::string AsString() const override;
  void SetAsString(std::string_view value) override;
  int64_t AsInteger() const override;
  void SetAsInteger(int64_t value) override { SetAsFloat(double(value)); }
  double AsFloat() const override;
  void SetAsFloat(double value) override;
  Variant AsVariant() const override;

 protected:
  TFloatField(TFieldType type, std::string fieldName) : TNumericField(type, std::move(fieldName)) {}
};

class TCurrencyField : public TFloatField {
 public:
  TCurrencyField(std::string fieldName) : TFloatField(TFieldType::ftCurrency, std::move(fieldName)) {}
};

class TBooleanField : public TField {
 public:
  TBooleanField(std::string fieldName) : TField(TFieldType::ftBoolean, std::move(fieldName)) {}
  int DataSize() const override { return 2; }
  std::string AsString() const override;
  // "True"/"T"/"Y" and "False"/"F"/"N" without regard to case; empty stores null.
  void SetAsString(std::string_view value) override;
  bool AsBoolean() const override;
  void SetAsBoolean(bool value) override;
  int64_t AsInteger() const override { return AsBoolean() ? 1 : 0; }
  void SetAsInteger(int64_t value) override { SetAsBoolean(value != 0); }
  Variant AsVariant() const override;
  void SetAsVariant(const Variant& value) override;
};

// Date, time and date-time fields.
class TDateTimeField : public TField {
 public:
  TDateTimeField(std::string fieldName) : TField(TFieldType::ftDateTime, std::move(fieldName)) {}
  int DataSize() const override { return DataType() == TFieldType::ftDateTime ? 8 : 4; }
  std::string AsString() const override;
  void SetAsString(std::string_view value) override;
  double AsFloat() const override { return AsDateTime(); }
  void SetAsFloat(double value) override { SetAsDateTime(value); }
  TDateTime AsDateTime() const override;
  void SetAsDateTime(TDateTime value) override;
  Variant AsVariant() const override;
  void SetAsVariant(const Variant& value) override;

 protected:
  TDateTimeField(TFieldType type, std::string fieldName) : TField(type, std::move(fieldName)) {}
};

class TDateField : public TDateTimeField {
 public:
  TDateField(std::string fieldName) : TDateTimeField(TFieldType::ftDate, std::move(fieldName)) {}
};

class TTimeField : public TDateTimeField {
 public:
  TTimeField(std::string fieldName) : TDateTimeField(TFieldType::ftTime, std::move(fieldName)) {}
};

// Raw bytes of a fixed size, passed through unchanged.
class TBytesField : public TField {
 public:
  TBytesField(std::string fieldName, int size) : TField(TFieldType::ftBytes, std::move(fieldName), size) {}
  int DataSize() const override { return Size(); }
  std::string AsString() const override;
  void SetAsString(std::string_view value) override;
  Variant AsVariant() const override;
};

class TBlobField : public TField {
 public:
  TBlobField(std::string fieldName) : TField(TFieldType::ftBlob, std::move(fieldName)) {}
  int DataSize() const override { return 0; }
  std::string AsString() const override;
  void SetAsString(std::string_view value) override;
  Variant AsVariant() const override;
  void SetAsVariant(const Variant& value) override { SetAsString(value.AsString()); }
  void Clear() override { SetAsString({}); }
  void LoadFromStream(TStream& stream);
  void SaveToStream(TStream& stream) const;

 protected:
  TBlobField(TFieldType type, std::string fieldName) : TField(type, std::move(fieldName)) {}
};

class TMemoField : public TBlobField {
 public:
  TMemoField(std::string fieldName) : TBlobField(TFieldType::ftMemo, std::move(fieldName)) {}
};

class TGraphicField : public TBlobField {
 public:
  TGraphicField(std::string fieldName) : TBlobField(TFieldType::ftGraphic, std::move(fieldName)) {}
};

// A new field of the class that serves `type` (nothing for ftUnknown).
std::unique_ptr<TField> CreateFieldOfType(TFieldType type, std::string fieldName, int size);

}  // namespace vcl
