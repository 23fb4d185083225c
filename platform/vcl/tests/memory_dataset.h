// A small in-memory dataset kind for the tests of the dataset base: rows of
// native field values in a vector, a cursor that is a row position, and the
// record-buffer interface filled in the simplest way. It shows that the base
// serves a second kind beside the engine table.
#pragma once

#include <cstdint>
#include <vector>

#include "vcl/dataset.h"

namespace vcl_test {

class MemoryDataSet : public vcl::TDataSet {
 public:
  using vcl::TDataSet::TDataSet;
  ~MemoryDataSet() override;

  // Defines a column before the first open.
  void AddColumn(std::string name, vcl::TFieldType type, int size = 0);
  int RowCount() const { return int(rows_.size()); }

  bool GetFieldData(vcl::TField* field, void* buffer) override;
  void SetFieldData(vcl::TField* field, const void* buffer) override;

 protected:
  vcl::TRecordBuffer AllocRecordBuffer() override;
  void FreeRecordBuffer(vcl::TRecordBuffer& buffer) override;
  vcl::TGetResult GetRecord(vcl::TRecordBuffer buffer, vcl::TGetMode mode, bool doCheck) override;
  void InternalInitRecord(vcl::TRecordBuffer buffer) override;
  void GetBookmarkData(vcl::TRecordBuffer buffer, void* data) override;
  void SetBookmarkData(vcl::TRecordBuffer buffer, const void* data) override;
  vcl::TBookmarkFlag GetBookmarkFlag(vcl::TRecordBuffer buffer) override;
  void SetBookmarkFlag(vcl::TRecordBuffer buffer, vcl::TBookmarkFlag flag) override;
  void InternalFirst() override { cursor_ = -1; }
  void InternalLast() override { cursor_ = RowCount(); }
  void InternalGotoBookmark(const void* bookmark) override;
  void InternalSetToRecord(vcl::TRecordBuffer buffer) override;
  void InternalOpen() override;
  void InternalClose() override;
  void InternalInitFieldDefs() override;
  bool IsCursorOpen() override { return open_; }
  void InternalPost() override;
  void InternalDelete() override;
  int GetRecordCount() override { return RowCount(); }
  void ClearCalcFields(vcl::TRecordBuffer buffer) override;

 private:
  struct Column {
    std::string name;
    vcl::TFieldType type;
    int size;
  };
  struct Row {
    int32_t id;
    std::vector<uint8_t> data;
  };
  uint8_t* slot(vcl::TField* field, vcl::TRecordBuffer buffer) const;
  vcl::TRecordBuffer currentBuffer() const;
  int rowIndex(int32_t id) const;

  std::vector<Column> columns_;
  std::vector<int> offsets_;  // per field number - 1: slot in the data area
  std::vector<Row> rows_;
  int dataSize_ = 0;
  int cursor_ = -1;
  int32_t nextId_ = 1;
  bool open_ = false;
};

}  // namespace vcl_test
