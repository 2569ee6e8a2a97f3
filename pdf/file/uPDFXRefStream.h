#pragma once
// A cross-reference stream, read the same way by both readers: its dictionary, the ranges of
// object numbers it describes, its data decoded no further than its entries need, and each
// entry handed to the reader that keeps the table (which decides what wins).
#include <cstdint>
#include <functional>

#include "pdf/file/uPDFFileParts.h"

class TDecodeBudget;
class TPDFDictionary;
class TPDFStructure;

// How a reader takes a cross-reference stream.
// Bytes of data read when /Length is no whole number.
constexpr int64_t kXRefDataWithoutLength = 1024;

// Receivers of a cross-reference stream's entries.
struct TXRefStreamEvents {
  // Before a range: its first object number and how many of its entries the data hold.
  std::function<void(int64_t first, int64_t count)> OnBlock;
  // One entry of an object number 0 .. 2^31 - 1: kind 'f' free (next free number, generation),
  // 'n' in use (offset, generation), 'c' in an object stream (its number, the index), or ' '
  // a type no reader knows (both fields 0). False: the other entries are not wanted.
  std::function<bool(int64_t objNum, char kind, int64_t field2, int64_t field3)> OnEntry;
};

// The bytes read for a cross-reference stream's dictionary, and, when its "stream" keyword
// lies further (a long /Index), the bytes read again.
constexpr int64_t kXRefStreamHeadBytes = 2048;
constexpr int64_t kXRefStreamHeadBytesLong = int64_t{1} << 20;

// Reads the cross-reference stream whose dictionary is parsed from position (its "<<", or
// white space before it) into pool, and reports its entries. Decoding is charged to budget
// (none: only the per-step cap). The dictionary, or none when that is no dictionary of
// /Type /XRef with a numeric /Size (then nothing is reported). A dictionary without /W or
// data gives no entries; one whose /Length is no whole number has its data read from the
// kXRefDataWithoutLength bytes after "stream".
TPDFDictionary* ReadXRefStream(const TFileRangeReader& read, int64_t position, TPDFStructure& pool,
                               TDecodeBudget* budget, const TXRefStreamEvents& events);
