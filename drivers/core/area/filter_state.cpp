#include "area/filter_state.h"

#include "area/relation_links.h"
#include "base/code_blocks.h"

namespace mxe::driver {

void OwnedCode::reset(uint8_t* code) {
  if (code_ && code_ != code) releaseCodeBlock(code_);
  code_ = code;
}

RelationList::~RelationList() {
  // The parent closes: every child ends its relation as dbfClearRel would
  // have it, and no child keeps a pending relation that is gone.
  for (auto& record : records) {
    WORKAREA* parent = record->info.parent;
    WORKAREA* child = record->info.child;
    if (parent && relAreaValid(parent->task, child)) {
      if (child->pendingRelation == &record->info) child->pendingRelation = nullptr;
      endInChild(parent->task, record->info);
    }
    if (parent && parent->relations == &record->info) parent->relations = nullptr;
  }
}

}  // namespace mxe::driver
