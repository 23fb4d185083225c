// Data sources and data links: how controls and other datasets follow a
// dataset. A data source joins one dataset to any number of data links; a
// link hears every change of the dataset (scrolls, record and field
// changes, state changes, requests to put pending edits into the fields)
// and may ask for a window of several record buffers. TMasterDataLink is the
// link of a detail dataset to its master's key fields.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "vcl/component.h"
#include "vcl/dataset.h"

namespace vcl {

class TDataSource : public TComponent {
 public:
  explicit TDataSource(TComponent* owner = nullptr);
  ~TDataSource() override;

  TDataSet* DataSet() const noexcept { return dataSet_; }
  void SetDataSet(TDataSet* dataSet);
  bool Enabled() const noexcept { return enabled_; }
  void SetEnabled(bool enabled);
  // The dataset's state, inactive while disabled or without a dataset.
  TDataSetState State() const noexcept { return state_; }

  std::function<void(TDataSource&)> OnStateChange;
  std::function<void(TDataSource&, TField*)> OnDataChange;
  std::function<void(TDataSource&)> OnUpdateData;

 private:
  friend class TDataSet;
  friend class TDataLink;

  void DataEvent(TDataEvent event, intptr_t info);
  void NotifyLinks(TDataEvent event, intptr_t info);
  void AddDataLink(TDataLink* link);
  void RemoveDataLink(TDataLink* link);

  TDataSet* dataSet_ = nullptr;
  bool enabled_ = true;
  TDataSetState state_ = TDataSetState::dsInactive;
  std::vector<TDataLink*> links_;
};

class TDataLink {
 public:
  TDataLink() = default;
  virtual ~TDataLink();
  TDataLink(const TDataLink&) = delete;
  TDataLink& operator=(const TDataLink&) = delete;

  TDataSource* DataSource() const noexcept { return dataSource_; }
  void SetDataSource(TDataSource* source);
  TDataSet* DataSet() const noexcept { return dataSource_ ? dataSource_->DataSet() : nullptr; }
  // True while the source is enabled and its dataset open.
  bool Active() const noexcept { return active_; }
  bool Editing() const noexcept { return editing_; }
  // The number of record buffers this link shows (at least 1).
  int BufferCount() const noexcept { return bufferCount_; }
  void SetBufferCount(int count);
  // The active record's index in this link's window, and the records in it.
  int ActiveRecord() const;
  int RecordCount() const;
  // Puts the dataset into edit state; false when it cannot be edited.
  bool Edit();
  // Puts this link's pending value into its field (through UpdateData).
  void UpdateRecord();

 protected:
  virtual void ActiveChanged() {}
  virtual void CheckBrowseMode() {}
  virtual void DataSetChanged() { RecordChanged(nullptr); }
  virtual void DataSetScrolled(int) { DataSetChanged(); }
  virtual void EditingChanged() {}
  virtual void LayoutChanged() { DataSetChanged(); }
  virtual void RecordChanged(TField*) {}
  virtual void UpdateData() {}
  virtual void FocusControl(TField*) {}

 private:
  friend class TDataSource;
  friend class TDataSet;

  void DataEvent(TDataEvent event, intptr_t info);
  void UpdateState();
  void UpdateRange();

  TDataSource* dataSource_ = nullptr;
  bool active_ = false;
  bool editing_ = false;
  bool updating_ = false;
  int bufferCount_ = 1;
  int firstRecord_ = 0;
};

// The link of a detail dataset to its master: FieldNames lists the master's
// key fields (';'-separated); OnMasterChange runs when the master moves to
// another record or a key field changes, OnMasterDisable when the master
// closes or the link loses its fields.
class TMasterDataLink : public TDataLink {
 public:
  explicit TMasterDataLink(TDataSet* detail) : detail_(detail) {}

  const std::string& FieldNames() const noexcept { return fieldNames_; }
  void SetFieldNames(std::string names);
  // The master's key fields while the link is active.
  const std::vector<TField*>& Fields() const noexcept { return fields_; }

  std::function<void(TMasterDataLink&)> OnMasterChange;
  std::function<void(TMasterDataLink&)> OnMasterDisable;

 protected:
  void ActiveChanged() override;
  void CheckBrowseMode() override;
  void LayoutChanged() override { ActiveChanged(); }
  void RecordChanged(TField* field) override;

 private:
  TDataSet* detail_;
  std::string fieldNames_;
  std::vector<TField*> fields_;
};

}  // namespace vcl
