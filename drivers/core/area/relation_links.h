// The links between a parent table and its children as the host keeps them:
// each link starts, follows and ends in the child through the host's
// callbacks, with the child made the task's current area while the host is
// told. Marking the children is all a move of the parent does; positioning a
// child on its parent's record is the navigation's work.
#pragma once

#include <cstdint>

#include "mxe_driver.h"

namespace mxe::driver {

// Makes `number` the task's current area while the host is called about it.
class CurrentAreaSwitch {
 public:
  CurrentAreaSwitch(TASKSTATE* task, uint16_t number) : task_(task) {
    if (task_) {
      saved_ = task_->currentArea;
      task_->currentArea = number;
    }
  }
  ~CurrentAreaSwitch() {
    if (task_) task_->currentArea = saved_;
  }
  CurrentAreaSwitch(const CurrentAreaSwitch&) = delete;
  CurrentAreaSwitch& operator=(const CurrentAreaSwitch&) = delete;

 private:
  TASKSTATE* task_;
  uint16_t saved_ = 0;
};

// True when `area` is one of the task's registered work areas (1-254). Only
// compares addresses: `area` may be a pointer to an area that has closed.
bool relAreaValid(const TASKSTATE* task, const WORKAREA* area);

// The child's end of a relation (its parent count and list of the relations
// that drive it), told through the host.
void endInChild(TASKSTATE* task, DBRELINFO& relation);

// Marks every child of the parent to follow the parent's current record.
void syncChildren(WORKAREA* parent);

}  // namespace mxe::driver
