// Named, typed query parameters and the scan that finds ":name" references in
// SQL text. Number and date texts use the list's explicit format settings.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "format_settings.h"
#include "sql_utils.h"

namespace mxesql {

class TKdbParams;

// A parameter; each subclass supports the accessors of its type, every other
// accessor throws EGeneralError "Incorrect parameter data type".
class TKdbParam {
 public:
  TKdbParam(TKdbParams* params, uint8_t dataType) : Params(params), DataType(dataType) {}
  virtual ~TKdbParam() = default;

  virtual void SetAsString(const std::string& value);
  virtual std::string GetAsString();
  virtual double GetAsFloat();
  virtual void SetAsFloat(double value);
  virtual double GetAsDate();
  virtual void SetAsDate(double value);
  virtual double GetAsDateTime();
  virtual void SetAsDateTime(double value);
  virtual std::string GetAsBlob();
  virtual void SetAsBlob(const std::string& value);
  virtual int64_t GetAsCurrency();
  virtual void SetAsCurrency(int64_t value);
  virtual int32_t GetAsInteger();
  virtual void SetAsInteger(int32_t value);
  virtual int64_t GetAsLargeInt();
  virtual void SetAsLargeInt(int64_t value);
  virtual bool GetAsBoolean();
  virtual void SetAsBoolean(bool value);
  virtual TGuid GetAsGuid();
  virtual void SetAsGuid(const TGuid& value);
  bool GetIsNull() const { return IsNull; }
  void SetIsNull(bool value) { IsNull = value; }
  // Copies `size` bytes into a byte string and stores it as the blob value.
  void SetBlobData(const void* buffer, size_t size);
  // Empties the value and marks the parameter null.
  virtual void Clear() = 0;

  bool IsNull = true;
  std::string Name;
  TKdbParams* Params;
  uint8_t Kind = 0;
  uint8_t DataType;

 protected:
  const FormatSettings& settings() const;
  [[noreturn]] static void wrongType();
};

class TKdbParams {
 public:
  explicit TKdbParams(FormatSettings settings = {}) : Settings(std::move(settings)) {}

  // Creates a parameter of the type (1, 10 string; 2 Int32; 3 Int64; 4 currency;
  // 5 double; 6 boolean; 7 date; 9 date-time; 11, 12 blob; 14 GUID), names it,
  // appends it. Throws EGeneralError for any other type and adds nothing.
  TKdbParam* AddParam(uint8_t dataType, const std::string& name, uint8_t kind);
  TKdbParam* CreateParam(uint8_t dataType, const std::string& name);
  TKdbParam* CreateParamOfType(uint8_t dataType);
  // Frees the first parameter named like `param`; nothing when there is none.
  void RemoveParam(const TKdbParam* param);
  TKdbParam* FindParam(const std::string& name) const;
  int32_t IndexOf(const std::string& name) const;
  // Throws EGeneralError "param not found".
  TKdbParam* ParamByName(const std::string& name) const;
  TKdbParam* GetItem(int32_t index) const { return items_.at(static_cast<size_t>(index)).get(); }
  int32_t GetCount() const { return static_cast<int32_t>(items_.size()); }
  void Clear() { items_.clear(); }

  // Replaces each ":name" reference outside quotes by the character 1 and
  // turns "::" into ":". With doCreate the list is cleared first and one string
  // parameter per reference is appended, in order.
  std::string ParseSQL(const std::string& sql, bool doCreate);

  FormatSettings Settings;

 private:
  std::vector<std::unique_ptr<TKdbParam>> items_;
};

}  // namespace mxesql
