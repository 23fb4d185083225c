#include "memo_copy.h"

namespace mxe::cdx::fpt {

WriteResult copyMemo(FptFile& source, ConstMemoField sourceField, const MemoScrambler* sourceUnscramble,
                     FptFile& target, MemoField targetField, const MemoScrambler* targetScramble) {
  const uint32_t block = memoBlock(sourceField);
  if (block == 0) return WriteResult::Unchanged;
  const MemoKind kind = source.kindOf(block);
  if (kind == MemoKind::Text && source.storedAsBinary(block)) {
    // Binary data without a content header: never scrambled, stays binary.
    auto data = source.readBinary(block, true);
    if (!data) return WriteResult::Unchanged;
    return target.writeBinary(targetField, nullptr, *data);
  }
  if (kind == MemoKind::None) {
    const auto text = source.readText(block, 0, sourceUnscramble);
    if (!text) return WriteResult::Unchanged;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text->data());
    return target.write(targetField, {bytes, text->size()}, false, targetScramble);
  }
  auto data = source.readBinary(block, kind == MemoKind::Text);
  if (!data) return WriteResult::Unchanged;
  if (kind == MemoKind::Text) {
    // Stored text bytes are scrambled with the source table's key; the target
    // must hold them as its own readers expect.
    if (sourceUnscramble) sourceUnscramble->unscramble(data->data(), data->size());
    return target.write(targetField, *data, false, targetScramble);
  }
  const ContentHeader header = makeContentHeader(kind, uint32_t(data->size()));
  return target.writeBinary(targetField, &header, *data);
}

}  // namespace mxe::cdx::fpt
