#include "pdf/file/uPDFObjectStream.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "pdf/file/uPDFObjectText.h"
#include "pdf/filters/uPDFDecodeLimit.h"
#include "pdf/syntax/uPDFCharClass.h"
#include "pdf/syntax/uPDFStructure.h"

std::vector<int32_t> ObjectStreamMembers(std::string_view objectText, int32_t objNum, int32_t genNum) {
  std::vector<int32_t> members;
  const size_t start = ObjectValueStart(objectText, objNum, genNum);
  if (start == std::string_view::npos) return members;
  TPDFStructure pool;
  TPDFTextSpans spans;
  auto* dictionary = As<TPDFDictionary>(pool.Parse(objectText.data() + start, objectText.size() - start, spans));
  if (!dictionary || dictionary->GetTypeName() != "ObjStm") return members;
  const auto* length = As<TPDFNumeric>(dictionary->GetValue("Length"));
  TPDFStreamBounds bounds;
  // A /Length that is no whole number a file could hold counts as none (the data then run to
  // "endstream").
  const bool usable = length && length->Value >= 0 && length->Value < 9007199254740992.0;
  if (!FindStreamData(objectText, start + spans.End, usable ? static_cast<int64_t>(length->Value) : -1, bounds))
    return members;
  TPDFStream* stream = pool.NewStream(std::string());
  stream->Data.assign(objectText.substr(bounds.Start, bounds.Length));
  stream->SetDictionary(dictionary);
  const int32_t count = dictionary->GetInteger("N", 0);
  const int32_t first = dictionary->GetInteger("First", 0);
  if (count <= 0 || first <= 0) return members;
  const std::string decoded = stream->GetDecoded();
  const std::string head = "[ " + decoded.substr(0, std::min<size_t>(decoded.size(), static_cast<size_t>(first))) + " ]";
  const auto* numbers = As<TPDFArray>(pool.Parse(head));
  if (!numbers) return members;
  for (int32_t i = 0; i + 1 < numbers->Count() && static_cast<int32_t>(members.size()) < count; i += 2) {
    const auto* number = As<TPDFNumeric>(numbers->GetItem(i));
    if (!number) break;
    members.push_back(number->AsInteger());
  }
  return members;
}

namespace {

// Decoding starts with this many bytes (or four times the encoded size) and at least doubles
// each time more is needed, so a stream read member by member is decoded a few times at most.
constexpr size_t kFirstDecode = size_t{64} << 10;
// A member longer than this (or the last one, whose end is the end of the data) is read in
// growing pieces until its value is whole.
constexpr size_t kMemberWindow = size_t{64} << 10;

using pdfchars::IsDelimiter;
using pdfchars::IsWhite;

// An integer token (optional sign and digits) as a number; anything else is NaN.
double TokenNumber(std::string_view token) {
  const bool negative = !token.empty() && token.front() == '-';
  if (!token.empty() && (token.front() == '-' || token.front() == '+')) token.remove_prefix(1);
  const int64_t value = pdfchars::DigitsValue(token, -1);
  if (value < 0) return std::numeric_limits<double>::quiet_NaN();
  return negative ? -static_cast<double>(value) : static_cast<double>(value);
}

}  // namespace

TPDFObjectStreamMembers::TPDFObjectStreamMembers(const TPDFStream& stream, TDecodeBudget* budget)
    : FStream(stream), FBudget(budget) {
  FCount = stream.Dictionary->GetInteger("N", 0);
  FFirst = stream.Dictionary->GetInteger("First", 0);
}

void TPDFObjectStreamMembers::DecodeTo(size_t need) {
  if (FComplete || FDecoded.size() >= need) return;
  const size_t target = std::max({need, 2 * FDecoded.size(), 4 * FStream.Data.size(), kFirstDecode});
  FDecoded.clear();
  FDecoded.shrink_to_fit();
  FDecoded = FStream.GetDecoded(FBudget, target);
  FComplete = FDecoded.size() < target;
}

bool TPDFObjectStreamMembers::ReadHead(size_t count) {
  const size_t first = static_cast<size_t>(FFirst);
  size_t need = std::min(first, FHeadEnd + kFirstDecode);
  while (FHead.size() < count) {
    DecodeTo(need);
    const std::string_view head = std::string_view(FDecoded).substr(0, std::min(first, FDecoded.size()));
    const bool whole = head.size() == first || FComplete;
    size_t p = pdfchars::SkipWhiteAndComments(head, FHeadEnd);
    size_t end = p;
    while (end < head.size() && !IsWhite(head[end]) && !IsDelimiter(head[end])) ++end;
    if (end == p && p < head.size()) ++end;  // a delimiter: a token that is no number
    // A token that reaches the end of what is decoded may go on past it.
    if (p >= head.size() || (end == head.size() && !whole)) {
      if (whole) return false;
      need = std::min(first, FDecoded.size() + 1);
      continue;
    }
    FHead.push_back(TokenNumber(head.substr(p, end - p)));
    FHeadEnd = end;
  }
  return true;
}

bool TPDFObjectStreamMembers::MemberText(int64_t index, int32_t objNum, std::string& text) {
  text.clear();
  if (!Usable() || index < 0 || index >= FCount) return false;
  const size_t pair = 2 * static_cast<size_t>(index);
  const bool last = index == FCount - 1;
  if (!ReadHead(pair + 2)) return false;
  if (FHead[pair] != static_cast<double>(objNum) || std::isnan(FHead[pair + 1])) return false;
  const int64_t begin = FFirst + static_cast<int64_t>(FHead[pair + 1]);
  int64_t end = INT64_MAX;  // the end of the data
  if (!last && ReadHead(pair + 4) && !std::isnan(FHead[pair + 3])) end = FFirst + static_cast<int64_t>(FHead[pair + 3]);
  if (begin < 0 || end <= begin) return false;
  if (!FComplete && static_cast<uint64_t>(begin) >= FDecoded.size()) {
    // A member that starts past all the data could decode to is not there; one that starts
    // past what the budget has left cannot be reached within it, and is refused before any
    // decoding (every decoding starts from the beginning of the data).
    if (static_cast<uint64_t>(begin) >= MostDecodedBytes(FStream)) return false;
    if (FBudget && static_cast<uint64_t>(begin) >= FBudget->Remaining()) FBudget->Charge(FBudget->Remaining() + 1);
  }
  for (size_t window = kMemberWindow;; window *= 2) {
    const bool bounded = static_cast<uint64_t>(end - begin) <= window;
    DecodeTo(bounded ? static_cast<size_t>(end) : static_cast<size_t>(begin) + window);
    const int64_t available = std::min<int64_t>(end, static_cast<int64_t>(FDecoded.size()));
    if (available <= begin) return false;
    text.assign(FDecoded, static_cast<size_t>(begin), static_cast<size_t>(available - begin));
    if (bounded || FComplete) return true;
    // Cut short of its end: enough when the value is whole before the cut.
    TPDFStructure scratch;
    TPDFTextSpans spans;
    if (scratch.Parse(text.data(), text.size(), spans) && spans.End < text.size()) return true;
  }
}

bool TPDFObjectStreamMembers::Numbers(int64_t count, std::vector<int32_t>& numbers) {
  numbers.clear();
  if (!Usable() || count != FCount) return false;
  // Only the head is wanted: the data are first decoded as far as /First (up to the usual
  // first step), not by the larger step that suits reading members.
  if (FDecoded.empty() && !FComplete) {
    const size_t want = std::min(static_cast<size_t>(FFirst), kFirstDecode);
    FDecoded = FStream.GetDecoded(FBudget, want);
    FComplete = FDecoded.size() < want;
  }
  if (!ReadHead(2 * static_cast<size_t>(count))) return false;
  numbers.reserve(static_cast<size_t>(count));
  for (size_t pair = 0; pair < 2 * static_cast<size_t>(count); pair += 2) {
    const double number = FHead[pair], offset = FHead[pair + 1];
    if (!(number >= 0 && number <= 2147483647.0) || !(offset >= 0)) return false;
    numbers.push_back(static_cast<int32_t>(number));
  }
  return true;
}
