#pragma once
// Bounds on decoding. Flate and LZW can expand a small input a thousandfold, and a chain of
// them more; a hostile stream must cost neither minutes nor gigabytes.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "pdf/platform/uPDFError.h"

// The most bytes one decoding step produces; output is cut here (as if the data ended).
inline constexpr size_t kMaxDecodedBytes = size_t{1} << 30;

// The decoded bytes a cross-reference stream's entries take, for its subsections (first
// number, count) and entries of entrySize bytes: no more of its data need be decoded.
size_t XRefEntryBytes(const std::vector<std::pair<int64_t, int64_t>>& subsections, size_t entrySize);

// The decoded bytes one operation (an open, a copy, a save) may produce over all its streams:
// a multiple of the input's size, with a generous floor for small files.
class TDecodeBudget {
 public:
  static constexpr size_t kFloor = size_t{256} << 20;
  static constexpr size_t kPerInputByte = 100;

  explicit TDecodeBudget(int64_t inputSize = 0) { Reset(inputSize); }
  // A full budget for an input of that size.
  void Reset(int64_t inputSize);
  size_t Limit() const { return FLimit; }
  size_t Remaining() const { return FLimit - FUsed; }
  // Counts decoded bytes; throws EPDFDecodeLimit when they go past the budget.
  void Charge(size_t bytes);

 private:
  size_t FLimit = kFloor;
  size_t FUsed = 0;
};

// Decoding went past the budget of its operation, which ends there: the file is treated as
// damaged. ObjNum names the object whose data were being decoded (0 while unknown).
class EPDFDecodeLimit : public EPDFError {
 public:
  EPDFDecodeLimit(size_t limit, int32_t objNum = 0);
  // The same error, naming the object.
  EPDFDecodeLimit For(int32_t objNum) const { return EPDFDecodeLimit(Limit, objNum); }
  size_t Limit;
  int32_t ObjNum;
};
