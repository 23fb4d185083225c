/*
 * Serializes the table list and the parameter records into fixed-width text: each field is padded
 * to its width, and the table list is framed by H8 totals written ahead of its records.
 */
#include "sql/sql_formats.h"

#include "frames/wire_fields.h"

namespace vantor {
namespace {

constexpr size_t kTableNameWidth = 64;
constexpr size_t kPasswordWidth = 8;
constexpr size_t kParamNameWidth = 20;

}  // namespace

std::string WriteTableList(const std::vector<SqlTableListItem>& items) {
  std::string records;
  int64_t count = 0;
  for (const SqlTableListItem& item : items) {
    const std::string_view name = TrimField(item.TableName);
    // Items with a blank name are dropped, so they count toward neither the record count nor the
    // record byte total.
    if (name.empty()) continue;
    const std::string_view extra = TrimField(item.ExtraIndexes);
    records += PadRight(name, kTableNameWidth);
    records += PadRight(TrimField(item.Alias), kTableNameWidth);
    records += H1(item.TableType);
    records += PadRight(TrimField(item.Password), kPasswordWidth);
    records += BoolToYN(item.OEMTranslate);
    records += H8(int64_t(extra.size()));
    records += extra;
    ++count;
  }
  // Both totals are known only once every record is built, so they are put in front of the
  // finished records.
  return H8(int64_t(records.size())) + H8(count) + records;
}

std::string WriteParamRecords(const std::vector<SqlParam>& params) {
  std::string out;
  for (const SqlParam& p : params) {
    // Names are cut to 20 and padded with blanks, so "Customer" travels as its 8 characters and 12
    // blanks.
    std::string name = p.Name.substr(0, kParamNameWidth);
    name.resize(kParamNameWidth, ' ');
    out += H8(int64_t(p.Data.size()));
    // Masking with 0x7F keeps the value under 0x80, so it fits the two hex digits.
    out += IntToHexField(p.DataType & 0x7F, 2);
    out += IntToHexField(p.ParamType & 0x7F, 2);
    out += name;
    out += p.Data;
  }
  return out;
}

}  // namespace vantor
