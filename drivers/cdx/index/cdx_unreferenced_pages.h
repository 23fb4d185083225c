// Which pages of a compound index file nothing references: neither the
// first two blocks (the directory's header and expressions), nor a node of
// the directory, nor a tag's header, expressions or node, nor a node on this
// process's chain of released ones. Tags deleted or replaced, directories
// written anew and builds killed before their link leave such pages behind;
// a build takes them before the file grows (CdxIndexFile::takePage).
//
// A look reads the directory, each tag's header and its interior nodes; the
// leaves are known from the interior nodes above them (every leaf of a tree
// lies at one depth) and are not read, so the look costs a fraction of the
// file. A tree that does not hold together as it expects (a node of another
// level where one of this level should be, an offset off a page or past the
// file, a page two nodes claim) makes it give up: no page is taken for
// unreferenced then; so does a header that names a chain of released nodes,
// which another program keeps in the file to hand out itself.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "cdx/index/cdx_bag.h"
#include "cdx/index/cdx_index_file.h"

namespace mxe::cdx {

// The unreferenced pages of the compound file `file` whose directory is
// `directory`; nothing when a tree does not hold together. With `renewed`,
// the header offset of a tag about to get a new tree in a file nobody else
// reads (a copy that takes the file's place once complete), that tag's
// header and expressions count, its tree does not: its pages are the new
// tree's to take. Throws IndexError(2200) when a page cannot be read.
std::optional<std::vector<uint32_t>> unreferencedPages(CdxIndexFile& file, CdxBag& directory,
                                                       std::optional<uint32_t> renewed = std::nullopt);

}  // namespace mxe::cdx
