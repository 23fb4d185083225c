// Copies one record's memo from the memo file of one table into that of
// another, as the record copy between tables does for each memo field.
#pragma once

#include "fpt_file.h"

namespace mxe::cdx::fpt {

// Copies the memo `sourceField` refers to into `target` and puts the new
// block into `targetField`. Pictures and BLOBs go over with a fresh content
// header; texts go over as their stored bytes, unscrambled with
// `sourceUnscramble` (the source record is scrambled) and scrambled again
// with `targetScramble` (the target table has a password), so the target
// reads the same text as the source; binary data written without a content
// header goes over as stored and stays marked binary. Memos with no kind (a
// damaged content header) go over as the cleaned text a reader gets. A field
// without a memo, or whose memo cannot be read, copies nothing (Unchanged).
WriteResult copyMemo(FptFile& source, ConstMemoField sourceField, const MemoScrambler* sourceUnscramble,
                     FptFile& target, MemoField targetField, const MemoScrambler* targetScramble);

}  // namespace mxe::cdx::fpt
