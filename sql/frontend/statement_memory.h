// The memory bound of one statement. A statement's rows (result rows, sort
// rows) are charged here as their storage is taken and released when it is
// freed; a charge past the bound ends the statement with error 156 instead of
// letting a join of millions of rows exhaust the process. The query makes a
// budget current for each statement it runs; storage taken while none is
// current (tests, tools) is not bounded.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace mxesql {

// A statement may hold this much row storage unless its query says
// otherwise: room for the largest questionnaire tables with their sort keys,
// while a join that multiplies rows ends within seconds rather than minutes.
constexpr uint64_t kDefaultStatementMemoryLimit = uint64_t{128} << 20;

class StatementMemory : public std::enable_shared_from_this<StatementMemory> {
 public:
  // `limit`: bytes; 0 means no bound.
  explicit StatementMemory(uint64_t limit) : limit_(limit) {}

  // Counts `bytes` more; raises EKDExpt 156 (nothing counted) when that would
  // pass the limit.
  void Charge(size_t bytes);
  void Release(size_t bytes) noexcept;
  uint64_t Used() const { return used_.load(std::memory_order_relaxed); }
  uint64_t Limit() const { return limit_; }

  // The budget of the statement this thread runs, or null.
  static StatementMemory* Current();

 private:
  friend class StatementMemoryScope;
  const uint64_t limit_;
  std::atomic<uint64_t> used_{0};
};

// Makes a new budget current for the lifetime of the scope. Within another
// scope (a subquery's statement) the outer budget stays current: the limit
// holds for the statement as a whole.
class StatementMemoryScope {
 public:
  explicit StatementMemoryScope(uint64_t limit);
  ~StatementMemoryScope();
  StatementMemoryScope(const StatementMemoryScope&) = delete;
  StatementMemoryScope& operator=(const StatementMemoryScope&) = delete;

 private:
  std::shared_ptr<StatementMemory> budget_;  // null when an outer scope's holds
};

}  // namespace mxesql
