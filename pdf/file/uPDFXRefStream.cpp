/*
 * Reads one cross-reference stream at a file position: it parses the dictionary, finds and decodes
 * the data under a budget and a size cap, and reports each entry through events as a kind and two
 * fields. The decoded bytes are cut into entries of the widths /W gives and numbered by the /Index
 * ranges. When OnEntry returns false, reading stops. The dictionary is returned even when no
 * entries could be read, so its trailer keys still serve.
 */
#include "pdf/file/uPDFXRefStream.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "pdf/file/uPDFObjectText.h"
#include "pdf/filters/uPDFDecodeLimit.h"
#include "pdf/syntax/uPDFStructure.h"

namespace {

// A number's whole part (clamped to what 64 bits hold), or fallback for anything else.
int64_t WholeOr(const TPDFObject* value, int64_t fallback) {
  const TPDFNumeric* number = As<TPDFNumeric>(value);
  if (!number || std::isnan(number->Value)) return fallback;
  // The clamp keeps the cast inside the range int64_t can hold.
  return static_cast<int64_t>(std::clamp(number->Value, -9.2e18, 9.2e18));
}

// A /Length: a whole number from 0 to 2^53, else -1.
int64_t LengthValue(const TPDFObject* value) {
  const TPDFNumeric* number = As<TPDFNumeric>(value);
  if (!number) return -1;
  const double v = number->Value;
  // NaN fails both comparisons and so is refused as well.
  if (!(v >= 0 && v <= 9007199254740992.0) || v != std::floor(v)) return -1;
  return static_cast<int64_t>(v);
}

char EntryKind(int64_t type) {
  switch (type) {
    case 0: return 'f';
    case 1: return 'n';
    case 2: return 'c';
    default: return ' ';
  }
}

}  // namespace

TPDFDictionary* ReadXRefStream(const TFileRangeReader& read, int64_t position, TPDFStructure& pool,
                               TDecodeBudget* budget, const TXRefStreamEvents& events) {
  std::string buffer;
  std::string_view head;
  TPDFDictionary* dict = nullptr;
  TPDFStreamBounds bounds;
  bool hasData = false;
  for (const int64_t bytes : {kXRefStreamHeadBytes, kXRefStreamHeadBytesLong}) {
    head = read(position, bytes, buffer);
    TPDFTextSpans spans;
    dict = As<TPDFDictionary>(pool.Parse(head.data(), head.size(), spans));
    hasData = dict && FindStreamData(head, spans.End, -1, bounds);
    // A head shorter than the bytes asked for means the file ended, so the longer window would
    // give nothing more.
    if (hasData || static_cast<int64_t>(head.size()) < bytes) break;
  }
  // Without /Type /XRef and a numeric /Size, the bytes are not taken as a cross-reference stream.
  if (!dict || dict->GetTypeName() != "XRef" || !As<TPDFNumeric>(dict->GetValue("Size"))) return nullptr;

  std::vector<std::pair<int64_t, int64_t>> ranges;
  if (const TPDFArray* index = As<TPDFArray>(dict->GetValue("Index"))) {
    // An /Index with an odd count of items loses its last item.
    for (int32_t k = 0; k + 1 < index->Count(); k += 2)
      ranges.emplace_back(WholeOr(index->GetItem(k), 0), WholeOr(index->GetItem(k + 1), 0));
  } else {
    ranges.emplace_back(0, WholeOr(dict->GetValue("Size"), 0));
  }
  const TPDFArray* w = As<TPDFArray>(dict->GetValue("W"));
  // Without /W or stream data, the dictionary still serves as a trailer with no entries.
  if (!w || w->Count() < 3 || !hasData) return dict;
  int widths[3];
  for (int k = 0; k < 3; ++k) widths[k] = XRefStreamFieldBytes(WholeOr(w->GetItem(k), 0));
  const size_t entryBytes = static_cast<size_t>(widths[0] + widths[1] + widths[2]);
  if (entryBytes == 0) return dict;

  int64_t length = LengthValue(dict->GetValue("Length"));
  // A length that is missing or not a whole number reads a fixed window instead.
  if (length < 0) length = kXRefDataWithoutLength;
  const std::string_view raw = read(position + static_cast<int64_t>(bounds.Start), length, buffer);
  if (raw.empty()) return dict;
  TPDFStream* stream = pool.NewStream(std::string());
  stream->Data.assign(raw);
  stream->SetDictionary(dict);
  // The decoded output is capped at the bytes the ranges' entries need.
  const std::string decoded = stream->GetDecoded(budget, XRefEntryBytes(ranges, entryBytes));
  stream->Data.clear();
  const std::string_view data(decoded);

  size_t pos = 0;
  bool wanted = true;
  for (const auto& [first, count] : ranges) {
    // A range that starts below 0 still takes its bytes; its entries below 0 are dropped.
    if (count <= 0) continue;
    // Only whole entries count: with /W [1 2 1] (4 bytes each), 10 bytes left and a count of 5, 2
    // entries are read.
    const int64_t present = std::min<int64_t>(count, static_cast<int64_t>((data.size() - pos) / entryBytes));
    if (events.OnBlock) events.OnBlock(first, present);
    for (int64_t n = 0; wanted && n < present; ++n) {
      // A type field of width 0 makes every entry an entry in use.
      const int64_t type = widths[0] ? ReadXRefStreamField(data, pos, widths[0]) : 1;
      pos += static_cast<size_t>(widths[0]);
      const int64_t field2 = ReadXRefStreamField(data, pos, widths[1]);
      pos += static_cast<size_t>(widths[1]);
      const int64_t field3 = ReadXRefStreamField(data, pos, widths[2]);
      pos += static_cast<size_t>(widths[2]);
      // The entry's bytes are consumed before this check, so a skipped entry keeps the following
      // ones aligned.
      if (first + n < 0 || first + n > INT32_MAX) continue;
      const char kind = EntryKind(type);
      // An entry of unknown type is passed on with both fields set to zero.
      wanted = kind == ' ' ? events.OnEntry(first + n, kind, 0, 0) : events.OnEntry(first + n, kind, field2, field3);
    }
    // A range cut short by the data ends the reading, since no later range can have bytes left.
    if (!wanted || present < count) break;
  }
  return dict;
}
