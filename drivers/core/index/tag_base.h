// What a tag of any index format keeps alike: the names and settings its
// error reports and key padding use, and its position (the page stack from
// the root to the current key, with the cache of pages it reads), the cache
// bound to that path so that eviction never drops a page on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "core/index/collation.h"
#include "core/index/page_cache.h"
#include "core/index/page_file.h"
#include "core/index/page_stack.h"

namespace mxe::index {

struct TagBase {
  // `name`: the index file's, for error reports; `readErrorNumber`: the
  // number a page that cannot be read is reported with.
  TagBase(std::string name, uint32_t headerOffset, uint8_t fill, Collation collation, PageFile& pages,
          size_t pageSize, int32_t readErrorNumber)
      : name_(std::move(name)),
        headerOffset_(headerOffset),
        fill_(fill),
        collation_(collation),
        cache_(pages, pageSize, readErrorNumber) {
    cache_.bindPath(&stack_, &level_);
  }
  TagBase(const TagBase&) = delete;
  TagBase& operator=(const TagBase&) = delete;

  std::string name_;
  uint32_t headerOffset_;
  uint8_t fill_;
  Collation collation_;
  PageStack stack_;
  int level_ = -1;
  PageCache cache_;
};

}  // namespace mxe::index
