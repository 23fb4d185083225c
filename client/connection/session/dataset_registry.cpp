// The datasets that use a connection, and the client-side transaction
// bookkeeping over its open tables.
#include <algorithm>

#include "os/ui.h"
#include "session/vantor_session.h"

namespace vantor {

void TVantorSession::AddDataSetToList(TVantorConnectionUser* ds) {
  // A null pointer is ignored; a dataset added twice is listed twice.
  if (ds != nullptr) FDataSets.push_back(ds);
}

void TVantorSession::RemoveDataSetFromList(TVantorConnectionUser* ds) {
  const auto it = std::find(FDataSets.begin(), FDataSets.end(), ds);
  // Only the first matching entry is removed; a dataset that is not listed is ignored.
  if (it != FDataSets.end()) FDataSets.erase(it);
}

void TVantorSession::CloseDataSets() {
  // The loop walks a copy because Close may change FDataSets. An exception from one dataset is
  // swallowed so the rest still close.
  const std::vector<TVantorConnectionUser*> users = FDataSets;
  for (TVantorConnectionUser* ds : users) {
    try {
      if (ds->Active()) ds->Close();
    } catch (...) {
    }
  }
}

void TVantorSession::ReleaseDataSets() {
  CloseDataSets();
  // Each unlinking removes its entry; one that does not is removed here so
  // the loop always ends.
  while (!FDataSets.empty()) {
    TVantorConnectionUser* ds = FDataSets.back();
    try {
      ds->UnlinkConnection();
    } catch (...) {
    }
    if (!FDataSets.empty() && FDataSets.back() == ds) FDataSets.pop_back();
  }
}

void TVantorSession::OpenDataSets() {
  const std::vector<TVantorConnectionUser*> users = FDataSets;
  for (TVantorConnectionUser* ds : users) {
    if (!ds->IsTable() || ds->Active()) continue;
    // Only inactive tables are opened. An EConnectionUserError is shown as a message and the loop
    // goes on; other exceptions leave it.
    try {
      ds->Open();
    } catch (const EConnectionUserError& e) {
      os::ui::showMessage("Error", e.what());
    }
  }
}

int32_t TVantorSession::StartTransaction() {
  FTransList.clear();
  FTransStream.Clear();
  // The transaction stream starts with three 8-character zero fields, and FTransList gets one
  // default entry per active table.
  for (int i = 0; i < 3; ++i) writeBytes(FTransStream, "00000000");
  for (TVantorConnectionUser* ds : FDataSets)
    if (ds->IsTable() && ds->Active()) FTransList.emplace_back();
  return 0;
}

int32_t TVantorSession::Commit() {
  // Position 8 is the second of those fields, which is rewritten as zeros just before the stream
  // is cleared.
  FTransStream.SetPosition(8);
  writeBytes(FTransStream, "00000000");
  FTransStream.Clear();
  return 0;
}

int32_t TVantorSession::RollBack() { return 0; }

}  // namespace vantor
