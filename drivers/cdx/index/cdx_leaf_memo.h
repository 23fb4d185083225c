// The leaves one tag decoded before, each kept with the stamp of the page
// bytes it was decoded from (core/index/page_file.h). A descent that comes
// back to a leaf whose bytes still carry that stamp searches the keys
// decoded then, instead of decoding the compressed leaf from its start
// again. A page that is changed, written, dropped or read anew has a new
// stamp, so a decoding never outlives the bytes it came from; forget()
// drops them all at once (another process changed the file, the tag lets
// its pages go), and they end with the tag.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "cdx/index/cdx_node_codec.h"

namespace mxe::cdx {

class LeafMemo {
 public:
  // The decoder of the leaf at `offset`, whose bytes are `page` with
  // `stamp` (0: a file that keeps no stamps; such a leaf is decoded anew
  // every time). `kept` tells whether it is one decoded before: some or all
  // of its keys are decoded already. The decoder stays valid until the next
  // load(); forget() leaves it valid as well. Throws IndexError(800) as
  // LeafDecoder::load does.
  LeafDecoder& load(uint32_t offset, uint64_t stamp, std::span<const uint8_t> page, size_t keyLength, uint8_t fill,
                    std::string_view where, bool& kept);
  // Drops every decoding kept; the decoder last loaded stays usable.
  void forget();

 private:
  struct Slot {
    uint32_t offset = 0;
    uint64_t stamp = 0;  // 0: nothing kept here
    size_t bytes = 0;    // memory of the decoder, as counted in bytes_
    std::unique_ptr<LeafDecoder> leaf;
  };
  Slot& slotFor(uint32_t offset);
  void grow();
  // Forgets the slot's decoding; its decoder goes unless `keepDecoder` or it is the one in use.
  void release(Slot& slot, bool keepDecoder);

  std::vector<Slot> slots_;  // by page number, direct-mapped
  size_t used_ = 0;          // slots that hold a decoding
  size_t bytes_ = 0;         // memory of every decoder held
  LeafDecoder* last_ = nullptr;  // the decoder last loaded: the tag's current leaf
};

}  // namespace mxe::cdx
