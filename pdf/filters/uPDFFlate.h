#pragma once
// Flate (zlib format) compression and decompression, with the TIFF and PNG predictors.
#include <cstdint>
#include <memory>
#include <string>

#include "pdf/filters/uPDFDecodeLimit.h"

// zlib stream of the whole input; empty for empty input or on failure.
std::string CompressFlate(const std::string& bytes);

// CompressFlate for many inputs in turn: the compressor's state (a few hundred KiB) is made
// once and reset for each input, which gives the same bytes.
class TFlateCompressor {
 public:
  TFlateCompressor();
  ~TFlateCompressor();
  TFlateCompressor(const TFlateCompressor&) = delete;
  TFlateCompressor& operator=(const TFlateCompressor&) = delete;
  std::string Compress(const std::string& bytes);

 private:
  struct TState;
  std::unique_ptr<TState> FState;
};
// Inflated bytes; corrupt data gives what inflated before the damage, non-zlib data gives empty.
// At most `limit` bytes come out; the rest is dropped. With reached given, output of `limit`
// bytes is a failure to the caller: once the data are known to reach it (past the size that
// is inflated straight into memory), reached is set and nothing more is inflated or returned.
std::string DecompressFlate(const std::string& bytes, size_t limit = kMaxDecodedBytes, bool* reached = nullptr);
// DecompressFlate, then the predictor undone (2 TIFF, >= 10 PNG; anything else leaves the data).
// At most `limit` bytes come out, and no more are inflated than those need.
std::string DecompressFlatePredicted(const std::string& bytes, int32_t predictor, int32_t colors,
                                     int32_t bitsPerComponent, int32_t columns, size_t limit = kMaxDecodedBytes);
