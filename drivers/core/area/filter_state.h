// What a table keeps beside its orders to restrict and link its records: the
// filter and the locate condition (each its text and compiled code, owned),
// and the relations from this table to its child tables.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "mxe_driver.h"

namespace mxe::driver {

// Sole owner of a compiled expression; frees it through the host.
class OwnedCode {
 public:
  OwnedCode() = default;
  OwnedCode(const OwnedCode&) = delete;
  OwnedCode& operator=(const OwnedCode&) = delete;
  ~OwnedCode() { reset(); }
  uint8_t* get() const { return code_; }
  explicit operator bool() const { return code_ != nullptr; }
  // Takes `code` over, freeing the block held before.
  void reset(uint8_t* code = nullptr);
  // Hands the block over to the caller, who frees it from now on.
  uint8_t* release() {
    uint8_t* code = code_;
    code_ = nullptr;
    return code;
  }

 private:
  uint8_t* code_ = nullptr;
};

// One relation from a parent to a child. `info` comes first: the host is
// handed its address and hands it back to the child as the pending relation.
struct RelationRecord {
  DBRELINFO info{};
  std::string text;  // the relation expression, which info.text points to
  OwnedCode code;    // which info.code points to
};

// A parent's relations in the order they were set. Dropping the list (the
// table closes) leaves no child pointing at a record that is gone.
class RelationList {
 public:
  RelationList() = default;
  RelationList(const RelationList&) = delete;
  RelationList& operator=(const RelationList&) = delete;
  ~RelationList();
  std::vector<std::unique_ptr<RelationRecord>> records;
};

// The relations that drive a child table. Dropping the list (the child
// closes) takes the child out of each, so that its parent never moves an
// area that is gone or has been reused for another table.
class DrivingRelations {
 public:
  DrivingRelations() = default;
  DrivingRelations(const DrivingRelations&) = delete;
  DrivingRelations& operator=(const DrivingRelations&) = delete;
  ~DrivingRelations() {
    for (DBRELINFO* relation : relations) relation->child = nullptr;
  }
  std::vector<DBRELINFO*> relations;
};

struct FilterState {
  std::string filterText;
  OwnedCode filterCode;
  std::string locateText;
  OwnedCode locateCode;
  RelationList relations;  // to this table's children
  DrivingRelations parents;  // from the tables this one follows
};

}  // namespace mxe::driver
