#include "statement_memory.h"

#include <string>

#include "errors.h"

namespace mxesql {
namespace {

constexpr int32_t kErrMemory = 156;

// Statements run one at a time under the library's lock. Not thread-local:
// the library may be unloaded while its threads live on, and the thread
// storage of an unloaded library is left for the leak checker to trip over.
StatementMemory* currentBudget = nullptr;

}  // namespace

void StatementMemory::Charge(size_t bytes) {
  const uint64_t before = used_.fetch_add(bytes, std::memory_order_relaxed);
  if (limit_ == 0 || before + bytes <= limit_) return;
  used_.fetch_sub(bytes, std::memory_order_relaxed);
  const std::string detail = "- the statement needs more than its memory limit of " +
                             std::to_string(limit_ >> 20) + " MB";
  throw EKDExpt(kErrMemory, 1, detail.c_str());
}

void StatementMemory::Release(size_t bytes) noexcept { used_.fetch_sub(bytes, std::memory_order_relaxed); }

StatementMemory* StatementMemory::Current() { return currentBudget; }

StatementMemoryScope::StatementMemoryScope(uint64_t limit) {
  if (currentBudget != nullptr) return;
  budget_ = std::make_shared<StatementMemory>(limit);
  currentBudget = budget_.get();
}

StatementMemoryScope::~StatementMemoryScope() {
  if (budget_) currentBudget = nullptr;
}

}  // namespace mxesql
