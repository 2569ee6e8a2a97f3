// TPDFStream::GetDecoded: undoes a stream's /Filter chain with its decode parameters.
#include <algorithm>
#include <vector>

#include "pdf/filters/uPDFDecodeLimit.h"

#include "pdf/filters/uPDFAscii85.h"
#include "pdf/filters/uPDFCompress.h"
#include "pdf/filters/uPDFFlate.h"
#include "pdf/syntax/uPDFStructure.h"

namespace {

// The filter names in order: one name, or the names among an array's items (not resolved).
std::vector<std::string> FilterNames(const TPDFObject* filter) {
  std::vector<std::string> names;
  if (const auto* name = As<TPDFName>(filter)) {
    names.push_back(name->Value);
  } else if (const auto* array = As<TPDFArray>(filter)) {
    for (int32_t i = 0; i < array->Count(); ++i)
      if (const auto* item = As<TPDFName>(array->GetItem(i))) names.push_back(item->Value);
  }
  return names;
}

// One parameter dictionary (or none) per filter: a dictionary belongs to the first filter,
// an array gives its dictionary items (not resolved) by position.
std::vector<const TPDFDictionary*> FilterParameters(const TPDFObject* parms, size_t filterCount) {
  std::vector<const TPDFDictionary*> slots(filterCount, nullptr);
  if (filterCount == 0) return slots;
  if (const auto* dict = As<TPDFDictionary>(parms)) {
    slots[0] = dict;
  } else if (const auto* array = As<TPDFArray>(parms)) {
    const size_t count = array->Count() > 0 ? static_cast<size_t>(array->Count()) : 0;
    for (size_t i = 0; i < count && i < filterCount; ++i)
      slots[i] = As<TPDFDictionary>(array->GetItem(static_cast<int32_t>(i)));
  }
  return slots;
}

// One filter's output, at most limit bytes of it. With reached given, output of limit bytes
// is a failure: a filter that can tell it early sets reached instead of making the output.
std::string ApplyFilter(const std::string& name, const TPDFDictionary* parms, const std::string& data, size_t limit,
                        bool* reached) {
  if (name == "FlateDecode") {
    if (!parms) return DecompressFlate(data, limit, reached);
    return DecompressFlatePredicted(data, parms->GetInteger("Predictor", 1), parms->GetInteger("Colors", 1),
                                    parms->GetInteger("BitsPerComponent", 8), parms->GetInteger("Columns", 1), limit);
  }
  std::string out;
  if (name == "ASCII85Decode") out = DecodeASCII85(data);
  else if (name == "LZWDecode") return DecodeLZW(data, limit);
  else out = data;  // filters this library does not decode pass the data on
  if (out.size() > limit) out.resize(limit);
  return out;
}

// The most bytes one byte of input can become through a filter: deflate's longest match
// (258 bytes) in the fewest bits; an LZW code of at least 9 bits gives at most 4096 bytes;
// ASCII85's "z" gives 4. Filters not decoded here pass their data on.
uint64_t MostBytesPerByte(const std::string& name) {
  if (name == "FlateDecode") return 1032;
  if (name == "LZWDecode") return 4096 * 8 / 9 + 1;
  if (name == "ASCII85Decode") return 4;
  return 1;
}

}  // namespace

size_t MostDecodedBytes(const TPDFStream& stream) {
  uint64_t most = stream.Data.size();
  if (stream.Dictionary)
    for (const std::string& name : FilterNames(stream.Dictionary->GetValue("Filter", true))) {
      const uint64_t ratio = MostBytesPerByte(name);
      most = most > UINT64_MAX / ratio ? UINT64_MAX : most * ratio;
    }
  return static_cast<size_t>(std::min<uint64_t>(most, SIZE_MAX));
}

std::string TPDFStream::GetDecoded() const { return GetDecoded(nullptr); }

std::string TPDFStream::GetDecoded(TDecodeBudget* budget, size_t want) const {
  if (!Dictionary) return Data.substr(0, want);
  const std::vector<std::string> names = FilterNames(Dictionary->GetValue("Filter", true));
  if (names.empty()) return Data.substr(0, want);

  // /DP is the older spelling, read only when /DecodeParms is not there at all.
  const TPDFObject* parms = Dictionary->IndexOf("DecodeParms") >= 0 ? Dictionary->GetValue("DecodeParms", true)
                                                                      : Dictionary->GetValue("DP", true);
  const std::vector<const TPDFDictionary*> slots = FilterParameters(parms, names.size());

  std::string data = Data;
  for (size_t i = 0; i < names.size(); ++i) {
    // Each filter may produce one byte more than the budget has left, which tells that it
    // went past; the last one stops at what its caller wants.
    size_t limit = i + 1 == names.size() ? std::min(want, kMaxDecodedBytes) : kMaxDecodedBytes;
    // Output that reaches one byte past the budget fails the operation: the filter may stop
    // as soon as it knows that it will.
    const bool overBudget = budget && budget->Remaining() < limit;
    if (overBudget) limit = budget->Remaining() + 1;
    bool reached = false;
    data = ApplyFilter(names[i], slots[i], data, limit, overBudget ? &reached : nullptr);
    if (budget) budget->Charge(reached ? limit : data.size());
  }
  return data;
}
