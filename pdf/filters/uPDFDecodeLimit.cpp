/*
 * Sets and spends the decode budget of one operation, sizes the decoded bytes that cross-reference
 * entries need, and words the limit error.
 */
#include "pdf/filters/uPDFDecodeLimit.h"

#include <algorithm>
#include <string>

void TDecodeBudget::Reset(int64_t inputSize) {
  const size_t size = inputSize > 0 ? static_cast<size_t>(inputSize) : 0;
  // For example, a 1 MiB input gives 100 MiB, which is below the floor, so the limit is 256 MiB.
  // Sizes whose product with kFloor would overflow get SIZE_MAX.
  FLimit = size > (SIZE_MAX - kFloor) / kPerInputByte ? SIZE_MAX : std::max(kFloor, size * kPerInputByte);
  FUsed = 0;
}

void TDecodeBudget::Charge(size_t bytes) {
  if (bytes > Remaining()) {
    // Used is set to the limit, so Remaining() becomes 0 and every later non-zero charge throws
    // too.
    FUsed = FLimit;
    throw EPDFDecodeLimit(FLimit);
  }
  FUsed += bytes;
}

size_t XRefEntryBytes(const std::vector<std::pair<int64_t, int64_t>>& subsections, size_t entrySize) {
  uint64_t entries = 0;
  for (const auto& [first, count] : subsections)
    if (count > 0) entries = std::min<uint64_t>(entries + static_cast<uint64_t>(count), UINT32_MAX);
  return static_cast<size_t>(std::min<uint64_t>(entries * entrySize, kMaxDecodedBytes));
}

namespace {

std::string LimitText(size_t limit, int32_t objNum) {
  const std::string what = objNum > 0 ? "object " + std::to_string(objNum) : std::string("a stream");
  // limit >> 20 rounds down to whole MiB.
  return what + " decodes to more than the " + std::to_string(limit >> 20) + " MiB this file may take";
}

}  // namespace

EPDFDecodeLimit::EPDFDecodeLimit(size_t limit, int32_t objNum)
    : EPDFError(TPDFErrorKind::Damaged, LimitText(limit, objNum)), Limit(limit), ObjNum(objNum) {}
