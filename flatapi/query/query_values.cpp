// Field values of the query's rows: the native values the dataset's fields
// read and write in a record, blobs read from the SQL engine on demand, and
// Locate over the rows.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "os/code_page.h"
#include "query/vantor_query.h"
#include "vcl/bcd.h"

namespace flatapi {

using vcl::TDataSetState;
using vcl::TField;
using vcl::TRecordBuffer;

namespace {

// Whether this side reads the value of a column of that letter.
bool readableValue(char letter) { return std::string_view("CDFNILTY").find(letter) != std::string_view::npos; }

// An amount's BCD slot as the currency field's double, and back: the field
// keeps it as a float, the record as the platform's BCD record.
double amountOf(const uint8_t* slot) {
  int64_t scaled = 0;
  if (!vcl::BCDToCurr(std::string_view(reinterpret_cast<const char*>(slot), vcl::kBcdSize), scaled)) return 0;
  return double(scaled) / 10000.0;
}
void storeAmount(uint8_t* slot, double value) {
  // Ten-thousandths beyond 64 bits are no currency value, never a wrapped one.
  constexpr double kLargestAmount = 922337203685477.0;
  if (!(std::fabs(value) <= kLargestAmount)) throw EVantorQueryError("Integer overflow");
  const std::string bcd = vcl::CurrToBCD(std::llround(value * 10000.0));
  std::memcpy(slot, bcd.data(), bcd.size());
}

// The blob of one field of one row, read when the stream is made.
class TVantorQueryBlobStream : public vcl::TBlobStream {
 public:
  explicit TVantorQueryBlobStream(vcl::TMemoryStream* blob) {
    if (blob != nullptr && blob->Size() > 0) {
      blob->SetPosition(0);
      CopyFrom(*blob, blob->Size());
    }
    SetPosition(0);
  }
  ~TVantorQueryBlobStream() override { FinishQuietly(); }
};

}  // namespace

bool TVantorQuery::GetFieldData(TField* field, void* buffer) {
  if (!open_) Fail("Cannot perform this operation on a closed table");
  TRecordBuffer record = CurrentBuffer();
  if (record == nullptr || (State() == TDataSetState::dsBrowse && IsEmpty())) return false;
  if (field->FieldNo() < 1) {
    const uint8_t* slot = record + recordSize_ + kTrailerSize + field->Offset();
    if (slot[0] == 0) return false;
    if (buffer != nullptr) std::memcpy(buffer, slot + 1, size_t(field->DataSize()));
    return true;
  }
  const ResultColumn& column = Column(field->FieldNo());
  const uint8_t* slot = record + column.offset;
  if (slot[0] == 0) return false;
  if (!readableValue(column.letter)) return field->IsBlob();
  // A date of day 0 is no date.
  if (column.letter == 'D' && std::all_of(slot + 1, slot + 5, [](uint8_t b) { return b == 0; })) return false;
  if (buffer != nullptr && column.letter == 'Y') {
    const double amount = amountOf(slot + 1);
    std::memcpy(buffer, &amount, sizeof amount);
  } else if (buffer != nullptr) {
    std::memcpy(buffer, slot + 1, size_t(column.valueBytes));
    // The text ends within its slot whatever the engine wrote there.
    if (column.letter == 'C') static_cast<char*>(buffer)[column.width] = '\0';
  }
  return true;
}

void TVantorQuery::SetFieldData(TField* field, const void* buffer) {
  const TDataSetState state = State();
  if (field->FieldNo() > 0 && state != TDataSetState::dsEdit && state != TDataSetState::dsInsert) {
    vcl::DatabaseError("Dataset not in edit or insert mode", this);
  }
  field->Validate(buffer);
  uint8_t* slot = nullptr;
  size_t size = 0;
  if (field->FieldNo() < 1) {
    slot = CurrentBuffer() + recordSize_ + kTrailerSize + field->Offset();
    size = size_t(field->DataSize());
  } else {
    const ResultColumn& column = Column(field->FieldNo());
    if (!readableValue(column.letter)) return;
    slot = CurrentBuffer() + column.offset;
    size = size_t(column.valueBytes);
  }
  slot[0] = 1;
  if (field->FieldNo() > 0 && Column(field->FieldNo()).letter == 'Y') {
    double amount = 0;
    if (buffer != nullptr) std::memcpy(&amount, buffer, sizeof amount);
    storeAmount(slot + 1, amount);
  } else if (buffer != nullptr) {
    std::memcpy(slot + 1, buffer, size);
  } else {
    std::memset(slot + 1, 0, size);
  }
  if (state != TDataSetState::dsCalcFields) DataEvent(vcl::TDataEvent::deFieldChange, reinterpret_cast<intptr_t>(field));
}

std::unique_ptr<vcl::TBlobStream> TVantorQuery::CreateBlobStream(TField* field, vcl::TBlobStreamMode) {
  if (!open_) Fail("Cannot perform this operation on a closed table");
  const int32_t row = ActiveRow();
  vcl::TMemoryStream* blob = nullptr;
  if (row >= 1) blob = Connection().vn_sql_ReadBlobData(accessMethod_, openHandle_, row, field->FieldNo());
  return std::make_unique<TVantorQueryBlobStream>(blob);
}

bool TVantorQuery::Locate(std::string_view keyFields, const vcl::Variant& keyValues, vcl::TLocateOptions options) {
  CheckBrowseMode();
  const std::vector<TField*> fields = GetFieldList(keyFields);
  std::vector<vcl::Variant> keys;
  if (fields.size() == 1 && !keyValues.IsArray()) {
    keys.push_back(keyValues);
  } else {
    for (size_t i = 0; i < fields.size(); ++i) keys.push_back(keyValues[i]);
  }
  const bool caseless = options.contains(vcl::TLocateOption::loCaseInsensitive);
  const bool partial = options.contains(vcl::TLocateOption::loPartialKey);
  auto matches = [&](const TField& field, const vcl::Variant& key) {
    if (field.IsNull() || key.IsNull()) return field.IsNull() && key.IsNull();
    if (field.DataType() == vcl::TFieldType::ftString) {
      std::string text = field.AsString(), wanted = key.AsString();
      if (caseless) {
        text = os::toUpper(text);
        wanted = os::toUpper(wanted);
      }
      return text.starts_with(wanted) && (partial || text.size() == wanted.size());
    }
    if (field.DataType() == vcl::TFieldType::ftBoolean) return field.AsBoolean() == key.AsBoolean();
    return field.AsFloat() == key.AsFloat();
  };
  DisableControls();
  try {
    for (First(); !Eof(); Next()) {
      bool all = true;
      for (size_t i = 0; i < fields.size() && all; ++i) all = matches(*fields[i], keys[i]);
      if (all) {
        EnableControls();
        return true;
      }
    }
  } catch (...) {
    EnableControls();
    throw;
  }
  EnableControls();
  return false;
}

}  // namespace flatapi
