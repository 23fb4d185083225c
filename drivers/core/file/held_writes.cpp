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
  // A record rewritten again and again under one lock (a running total)
  // would otherwise add a piece each time without end.
  if (pieces_.size() >= compactAt_) {
    std::sort(pieces_.begin(), pieces_.end());
    pieces_.erase(std::unique(pieces_.begin(), pieces_.end()), pieces_.end());
    compactAt_ = std::max(kFirstCompaction, 2 * pieces_.size());
  }
}

void HeldWrites::writeBack(os::File& file) {
  if (empty()) return;
  // Taken out before the first system call, so that a failure leaves
  // nothing held.
  const int64_t start = start_;
  std::vector<uint8_t> stretch = std::move(bytes_);
  const std::vector<std::pair<int64_t, int64_t>> pieces = std::move(pieces_);
  bytes_.clear();
  pieces_.clear();
  compactAt_ = kFirstCompaction;
  const std::vector<std::pair<int64_t, int64_t>> runs = joined(pieces);
  if (runs.size() > 1) {
    std::vector<uint8_t> inFile(stretch.size());
    if (file.readAt(uint64_t(start), inFile.data(), inFile.size()) < inFile.size()) {
      for (const auto& [begin, end] : runs)
        file.writeAt(uint64_t(begin), stretch.data() + (begin - start), size_t(end - begin));
      return;
    }
    for (const auto& [begin, end] : runs)
      std::memcpy(inFile.data() + (begin - start), stretch.data() + (begin - start), size_t(end - begin));
    stretch = std::move(inFile);
  }
  // A write the system takes page by page may be cut at a page's end when
  // the writer is killed meanwhile. So that a killed writer never leaves a
  // held write half in the file, each one that crosses a page's end starts
  // a write of its own: the cut then falls at most one held write into it,
  // as for a write of that one alone.
  std::vector<int64_t> cuts{start};
  for (const auto& [begin, end] : pieces)
    if (begin > start && begin / kPageSize != (end - 1) / kPageSize) cuts.push_back(begin);
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  cuts.push_back(start + int64_t(stretch.size()));
  for (size_t i = 0; i + 1 < cuts.size(); ++i)
    file.writeAt(uint64_t(cuts[i]), stretch.data() + (cuts[i] - start), size_t(cuts[i + 1] - cuts[i]));
}

}  // namespace mxe::driver
