/*
 * Each database component adds itself to one process-wide list when built and removes itself when
 * destroyed, so All() gives the live ones in creation order.
 */
#include "table/environment_link.h"

#include <algorithm>

namespace vantor {
namespace {

std::vector<TVantorDatabaseBase*>& databases() {
  static std::vector<TVantorDatabaseBase*> list;
  return list;
}

}  // namespace

TVantorDatabaseBase::TVantorDatabaseBase(vcl::TComponent* owner) : vcl::TComponent(owner) {
  databases().push_back(this);
}

TVantorDatabaseBase::~TVantorDatabaseBase() {
  auto& list = databases();
  // Erase-remove drops every entry equal to this and does nothing when none is there.
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

const std::vector<TVantorDatabaseBase*>& TVantorDatabaseBase::All() { return databases(); }

}  // namespace vantor
