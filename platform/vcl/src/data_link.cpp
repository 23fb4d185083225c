/*
 * Connects a dataset to the controls and detail datasets that show it. A data source joins its
 * dataset's source list, mirrors the dataset's state (inactive while disabled or unattached) and
 * passes each data event to its links before its own handlers. A data link turns its source's
 * state into active and editing flags and keeps a window of its buffer count over the dataset's
 * record buffers. A master link resolves the named master fields and reports changes that touch
 * them.
 */
#include "vcl/data_link.h"

#include <algorithm>

namespace vcl {

// --- TDataSource

TDataSource::TDataSource(TComponent* owner) : TComponent(owner) {}

TDataSource::~TDataSource() {
  // Marked first so the state change from SetDataSet below runs none of this source's handlers.
  MarkDestroying();
  // A copy, because each SetDataSource(nullptr) erases that link from links_.
  const std::vector<TDataLink*> links = links_;
  for (TDataLink* link : links) link->SetDataSource(nullptr);
  SetDataSet(nullptr);
}

void TDataSource::SetDataSet(TDataSet* dataSet) {
  if (dataSet == dataSet_) return;
  if (dataSet_ != nullptr) {
    auto& sources = dataSet_->dataSources_;
    sources.erase(std::remove(sources.begin(), sources.end(), this), sources.end());
  }
  dataSet_ = dataSet;
  if (dataSet_ != nullptr) {
    dataSet_->dataSources_.push_back(this);
    dataSet_->UpdateBufferCount();
  }
  DataEvent(TDataEvent::deUpdateState, 0);
}

void TDataSource::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  DataEvent(TDataEvent::deUpdateState, 0);
}

void TDataSource::DataEvent(TDataEvent event, intptr_t info) {
  if (event == TDataEvent::deUpdateState) {
    const TDataSetState state =
        enabled_ && dataSet_ != nullptr ? dataSet_->State() : TDataSetState::dsInactive;
    if (state == state_) return;
    const TDataSetState prior = state_;
    state_ = state;
    // Links hear of the new state before OnStateChange; OnDataChange follows only when leaving
    // dsInactive.
    NotifyLinks(TDataEvent::deUpdateState, 0);
    if (Destroying()) return;
    if (OnStateChange) OnStateChange(*this);
    if (prior == TDataSetState::dsInactive && OnDataChange) OnDataChange(*this, nullptr);
    return;
  }
  // While inactive, every event except deUpdateState is dropped.
  if (state_ == TDataSetState::dsInactive) return;
  NotifyLinks(event, info);
  switch (event) {
    case TDataEvent::deFieldChange:
    case TDataEvent::deRecordChange:
    case TDataEvent::deDataSetChange:
    case TDataEvent::deDataSetScroll:
    case TDataEvent::deLayoutChange:
      // For deFieldChange the info carries the changed TField; the other events pass nullptr.
      if (OnDataChange)
        OnDataChange(*this, event == TDataEvent::deFieldChange ? reinterpret_cast<TField*>(info) : nullptr);
      break;
    case TDataEvent::deUpdateRecord:
      if (OnUpdateData) OnUpdateData(*this);
      break;
    default:
      break;
  }
}

void TDataSource::NotifyLinks(TDataEvent event, intptr_t info) {
  // Copied because a link's handler may add or remove links.
  const std::vector<TDataLink*> links = links_;
  for (TDataLink* link : links) link->DataEvent(event, info);
}

void TDataSource::AddDataLink(TDataLink* link) {
  links_.push_back(link);
  if (dataSet_ != nullptr) dataSet_->UpdateBufferCount();
}

void TDataSource::RemoveDataLink(TDataLink* link) {
  links_.erase(std::remove(links_.begin(), links_.end(), link), links_.end());
}

// --- TDataLink

TDataLink::~TDataLink() {
  if (dataSource_ != nullptr) dataSource_->RemoveDataLink(this);
}

void TDataLink::SetDataSource(TDataSource* source) {
  if (source == dataSource_) return;
  if (dataSource_ != nullptr) dataSource_->RemoveDataLink(this);
  dataSource_ = source;
  if (dataSource_ != nullptr) dataSource_->AddDataLink(this);
  UpdateState();
}

void TDataLink::UpdateState() {
  const bool active = dataSource_ != nullptr && dataSource_->State() != TDataSetState::dsInactive;
  if (active != active_) {
    active_ = active;
    // On activation the window is clamped to the dataset's buffers; on deactivation it restarts at
    // 0.
    if (active_) UpdateRange();
    else firstRecord_ = 0;
    ActiveChanged();
  }
  // Editing is rechecked even when activity is unchanged, since the state can move between
  // browsing and editing while active.
  const TDataSetState state = dataSource_ ? dataSource_->State() : TDataSetState::dsInactive;
  const bool editing = active_ && (state == TDataSetState::dsEdit || state == TDataSetState::dsInsert ||
                                   state == TDataSetState::dsSetKey);
  if (editing != editing_) {
    editing_ = editing;
    EditingChanged();
  }
}

void TDataLink::SetBufferCount(int count) {
  count = std::max(count, 1);
  if (count == bufferCount_) return;
  bufferCount_ = count;
  if (active_) {
    DataSet()->UpdateBufferCount();
    UpdateRange();
  }
}

void TDataLink::UpdateRange() {
  const TDataSet* dataSet = DataSet();
  if (dataSet == nullptr) return;
  // Clamps firstRecord_ so the active record stays in the window and the window fits the dataset's
  // buffers: active record 7, link 5 buffers, dataset 10 gives low 3, high 5, so 0 becomes 3.
  const int low = std::max(0, dataSet->activeRecord_ - bufferCount_ + 1);
  const int high = std::min(std::max(0, dataSet->bufferCount_ - bufferCount_), dataSet->activeRecord_);
  firstRecord_ = std::clamp(firstRecord_, low, std::max(low, high));
}

int TDataLink::ActiveRecord() const {
  const TDataSet* dataSet = DataSet();
  return active_ && dataSet != nullptr ? dataSet->activeRecord_ - firstRecord_ : 0;
}

int TDataLink::RecordCount() const {
  const TDataSet* dataSet = DataSet();
  return active_ && dataSet != nullptr ? std::min(dataSet->recordCount_, bufferCount_) : 0;
}

bool TDataLink::Edit() {
  // Returns editing_ after the call, so true only if the state change reached this link.
  if (active_ && !editing_) DataSet()->Edit();
  return editing_;
}

void TDataLink::UpdateRecord() {
  // Set while UpdateData writes the fields so the change events that writing causes do not come
  // back as RecordChanged; cleared on failure before rethrowing.
  updating_ = true;
  try {
    UpdateData();
  } catch (...) {
    updating_ = false;
    throw;
  }
  updating_ = false;
}

void TDataLink::DataEvent(TDataEvent event, intptr_t info) {
  if (event == TDataEvent::deUpdateState) return UpdateState();
  if (!active_) return;
  switch (event) {
    case TDataEvent::deFieldChange:
    case TDataEvent::deRecordChange:
      if (!updating_) RecordChanged(reinterpret_cast<TField*>(info));
      break;
    case TDataEvent::deDataSetChange:
    case TDataEvent::deDataSetScroll:
    case TDataEvent::deLayoutChange: {
      int count = 0;
      if (dataSource_->State() != TDataSetState::dsSetKey) {
        const int active = DataSet()->activeRecord_;
        // info is how far the dataset moved its buffers; the window moves with them, then by count
        // when the active record falls outside: firstRecord_ 0, 5 buffers, active 6 give last 4,
        // count 2, firstRecord_ 2. In dsSetKey count stays 0.
        const int first = firstRecord_ + int(info);
        const int last = first + bufferCount_ - 1;
        if (active > last) count = active - last;
        else if (active < first) count = active - first;
        firstRecord_ = first + count;
      }
      if (event == TDataEvent::deDataSetChange) DataSetChanged();
      else if (event == TDataEvent::deDataSetScroll) DataSetScrolled(count);
      else LayoutChanged();
      break;
    }
    case TDataEvent::deUpdateRecord: UpdateRecord(); break;
    case TDataEvent::deCheckBrowseMode: CheckBrowseMode(); break;
    case TDataEvent::deFocusControl: FocusControl(reinterpret_cast<TField*>(info)); break;
    default: break;
  }
}

// --- TMasterDataLink

void TMasterDataLink::SetFieldNames(std::string names) {
  if (names == fieldNames_) return;
  fieldNames_ = std::move(names);
  ActiveChanged();
}

void TMasterDataLink::ActiveChanged() {
  fields_.clear();
  // Empty while the master is inactive.
  if (Active() && DataSet() != nullptr) fields_ = DataSet()->GetFieldList(fieldNames_);
  // Nothing is reported while the detail is inactive or being destroyed.
  if (!detail_->Active() || detail_->Destroying()) return;
  if (Active() && !fields_.empty()) {
    if (OnMasterChange) OnMasterChange(*this);
  } else if (OnMasterDisable) {
    OnMasterDisable(*this);
  }
}

void TMasterDataLink::CheckBrowseMode() {
  if (detail_->Active()) detail_->CheckBrowseMode();
}

void TMasterDataLink::RecordChanged(TField* field) {
  if (DataSource()->State() == TDataSetState::dsSetKey || !detail_->Active() || fields_.empty()) return;
  // A record change (no field) always counts; a field change only when the field is one of the
  // master fields.
  if (field != nullptr && std::find(fields_.begin(), fields_.end(), field) == fields_.end()) return;
  if (OnMasterChange) OnMasterChange(*this);
}

}  // namespace vcl
