#include "file/held_writes.h"

#include <algorithm>
#include <cstring>

namespace mxe::driver {

namespace {

// The held writes as runs of the stretch without gaps, in file order.
std::vector<std::pair<int64_t, int64_t>> joined(std::vector<std::pair<int64_t, int64_t>> pieces) {
  std::sort(pieces.begin(), pieces.end());
  std::vector<std::pair<int64_t, int64_t>> runs;
  for (const auto& piece : pieces) {
    if (!runs.empty() && piece.first <= runs.back().second) runs.back().second = std::max(runs.back().second, piece.second);
    else runs.push_back(piece);
  }
  return runs;
}

}  // namespace

bool HeldWrites::fits(int64_t offset, size_t n) const {
  if (empty()) return true;
  const int64_t first = std::min(start_, offset);
  const int64_t end = std::max(start_ + int64_t(bytes_.size()), offset + int64_t(n));
  return end - first <= kMaxStretch;
}

void HeldWrites::add(int64_t offset, const uint8_t* bytes, size_t n) {
  if (empty()) {
    start_ = offset;
    bytes_.assign(bytes, bytes + n);
    pieces_.emplace_back(offset, offset + int64_t(n));
    return;
  }
  if (offset < start_) {
    bytes_.insert(bytes_.begin(), size_t(start_ - offset), 0);
    start_ = offset;
  }
  const size_t end = size_t(offset - start_) + n;
  if (end > bytes_.size()) bytes_.resize(end);
  std::memcpy(bytes_.data() + (offset - start_), bytes, n);
  pieces_.emplace_back(offset, offset + int64_t(n));
}

void HeldWrites::writeBack(os::File& file) {
  if (empty()) return;
  // Taken out before the first system call, so that a failure leaves
  // nothing held.
  const int64_t start = start_;
  const std::vector<uint8_t> held = std::move(bytes_);
  const std::vector<std::pair<int64_t, int64_t>> runs = joined(std::move(pieces_));
  bytes_.clear();
  pieces_.clear();
  if (runs.size() == 1) {
    file.writeAt(uint64_t(start), held.data(), held.size());
    return;
  }
  std::vector<uint8_t> stretch(held.size());
  if (file.readAt(uint64_t(start), stretch.data(), stretch.size()) == stretch.size()) {
    for (const auto& [begin, end] : runs)
      std::memcpy(stretch.data() + (begin - start), held.data() + (begin - start), size_t(end - begin));
    file.writeAt(uint64_t(start), stretch.data(), stretch.size());
    return;
  }
  for (const auto& [begin, end] : runs) file.writeAt(uint64_t(begin), held.data() + (begin - start), size_t(end - begin));
}

}  // namespace mxe::driver
