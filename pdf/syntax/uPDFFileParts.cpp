/*
 * Reads the fixed-layout pieces of a PDF file's structure from bytes the caller has already
 * fetched. These are the header's version (with a wider search when repairing, and a PostScript
 * wrapper's version), the offset named after the last "startxref", the head and entries of a
 * classic cross-reference subsection, and the big-endian fields of a cross-reference stream.
 * Failure is reported as false or 0. RemoveCrossReferenceKeys strips the keys that belong to a
 * cross-reference section from a trailer dictionary.
 */
#include "pdf/syntax/uPDFFileParts.h"

#include <algorithm>

#include "pdf/syntax/uPDFCharClass.h"
#include "pdf/syntax/uPDFStructure.h"

using pdfchars::DigitsValue;
using pdfchars::IsDigit;
using pdfchars::IsWhite;

namespace {

// "%%EOF" is sought only in the last 1024 bytes of the tail given.
constexpr int64_t kEOFSearchSpan = 1024;
constexpr int64_t kLargestOffset = int64_t{1} << 53;
// Cross-reference stream fields wider than 8 bytes cannot fit in 64 bits, so they read as width 0.
constexpr int kMaxFieldWidth = 8;

bool IsVersionChar(char c) { return IsDigit(c) || c == '.'; }

// Takes up to 10 digits and dots from position. More than one dot fails, and so does a run of dots
// only or an empty run, unless withoutDigits. "1.7\r" gives "1.7". version is written only on
// success.
bool VersionAt(std::string_view text, size_t position, bool withoutDigits, std::string& version) {
  text = text.substr(std::min(position, text.size()), 10);
  size_t length = 0;
  while (length < text.size() && IsVersionChar(text[length])) ++length;
  text = text.substr(0, length);
  const size_t dots = static_cast<size_t>(std::count(text.begin(), text.end(), '.'));
  if (dots > 1 || (dots == text.size() && !withoutDigits)) return false;
  version = std::string(text);
  return true;
}

// A fixed-width field of a classic entry: leading blanks, then digits; anything else reads 0.
int64_t EntryField(std::string_view field, int64_t limit) {
  while (!field.empty() && field.front() == ' ') field.remove_prefix(1);
  // A negative result from DigitsValue becomes 0.
  return std::max<int64_t>(0, DigitsValue(field, -1, limit));
}

}  // namespace

bool ReadFileHeader(const TFileStartReader& read, const TFileHeaderRules& rules, std::string& version,
                    bool& displaced) {
  displaced = false;
  const std::string head = read(kFileHeaderBytes);
  const size_t pdf = head.find("%PDF-");
  // The wider read is searched only when repair is on and the usual window has no "%PDF-"; a hit
  // there is flagged as displaced.
  if (pdf == std::string::npos && rules.Repair) {
    const std::string further = read(kFileHeaderBytesRepair);
    const size_t at = further.find("%PDF-");
    if (at != std::string::npos && VersionAt(further, at + 5, rules.VersionWithoutDigits, version)) {
      displaced = true;
      return true;
    }
  }
  bool accepted = pdf != std::string::npos && VersionAt(head, pdf + 5, rules.VersionWithoutDigits, version);
  // Without WrapperVersionWins, a found "%PDF-" decides alone. Otherwise a "%!PS-Adobe-" line
  // naming "PDF-" within 20 bytes overrides it. Because VersionAt writes only on success, a failed
  // wrapper read keeps the header's version.
  if (pdf != std::string::npos && !rules.WrapperVersionWins) return accepted;
  const size_t ps = head.find("%!PS-Adobe-");
  if (ps == std::string::npos) return accepted;
  const size_t marker = std::string_view(head).substr(ps + 11, 20).find("PDF-");
  if (marker == std::string::npos) return accepted;
  return VersionAt(head, ps + 11 + marker + 4, rules.VersionWithoutDigits, version) || accepted;
}

int64_t ReadStartXRef(std::string_view tail, bool rejectCutRevision) {
  const int64_t length = static_cast<int64_t>(tail.size());
  const int64_t limit = std::max<int64_t>(0, length - kEOFSearchSpan);
  int64_t eof = -1;
  // Scans backwards so the last "%%EOF" wins; a tail shorter than 5 bytes has none.
  for (int64_t i = length - 5; i >= limit; --i) {
    if (tail.compare(static_cast<size_t>(i), 5, "%%EOF") == 0) {
      eof = i;
      break;
    }
  }
  if (eof < 0) return 0;
  // Text after "%%EOF" that looks like another revision's trailer, startxref or object means that
  // revision is cut off, so the offset is refused.
  if (rejectCutRevision) {
    const std::string_view after = tail.substr(static_cast<size_t>(eof) + 5);
    if (after.find("trailer") != std::string_view::npos || after.find("startxref") != std::string_view::npos ||
        after.find(" obj") != std::string_view::npos)
      return 0;
  }
  int64_t end = eof - 1;
  while (end >= 0 && IsWhite(tail[static_cast<size_t>(end)])) --end;
  if (end < 0 || !IsDigit(tail[static_cast<size_t>(end)])) return 0;
  int64_t begin = end;
  while (begin - 1 >= 0 && IsDigit(tail[static_cast<size_t>(begin - 1)])) --begin;
  // Digits that reach the start of the tail leave no room for the keyword.
  if (begin == 0) return 0;
  int64_t gap = begin - 1;
  while (gap >= 0 && IsWhite(tail[static_cast<size_t>(gap)])) --gap;
  // At least one white-space byte must separate "startxref" from the number:
  // "startxref\n1234\n%%EOF" gives 1234. The return value 0 means not found.
  if (gap < 8 || gap == begin - 1 || tail.compare(static_cast<size_t>(gap - 8), 9, "startxref") != 0) return 0;
  // Offsets past 2^53 cannot name a byte of any real file.
  return std::max<int64_t>(
      0, DigitsValue(tail.substr(static_cast<size_t>(begin), static_cast<size_t>(end - begin + 1)), -1, kLargestOffset));
}

bool ReadXRefSubsectionHead(std::string_view bytes, TXRefSubsectionHead& head) {
  size_t i = 0;
  auto skipNonDigits = [&] {
    while (i < bytes.size() && !IsDigit(bytes[i])) ++i;
    return i < bytes.size();
  };
  auto digits = [&] {
    const size_t start = i;
    while (i < bytes.size() && IsDigit(bytes[i])) ++i;
    return bytes.substr(start, i - start);
  };
  if (!skipNonDigits()) return false;
  const std::string_view firstText = digits();
  if (!skipNonDigits()) return false;
  const std::string_view countText = digits();
  // A digit must follow the count, so Length ends where the first entry begins: "0 6\n0000000000
  // 65535 f" gives First 0, Count 6, Length 4.
  if (!skipNonDigits()) return false;
  head.First = DigitsValue(firstText, -1, INT32_MAX);
  head.Count = DigitsValue(countText, -1, INT32_MAX);
  head.Length = i;
  return head.Count >= 0;
}

// The +2 counts a final entry that lacks its two end-of-line bytes as a whole entry.
int64_t WholeXRefEntries(size_t size) { return static_cast<int64_t>(size + 2) / kXRefEntrySize; }

TXRefClassicEntry ReadXRefClassicEntry(std::string_view bytes) {
  TXRefClassicEntry entry;
  // Offset is in bytes 0-9, generation in 11-15 and kind at 17. A slice too short reads 0 for a
  // field and for the kind, and the min keeps substr from throwing.
  entry.Offset = EntryField(bytes.substr(0, 10), kLargestOffset);
  entry.Generation = EntryField(bytes.substr(std::min<size_t>(11, bytes.size()), 5), INT32_MAX);
  entry.Kind = bytes.size() > 17 ? bytes[17] : 0;
  return entry;
}

int XRefStreamFieldBytes(int64_t width) {
  // A width of 0, a negative width or one over 8 gives 0 bytes, so the field reads 0.
  return width >= 1 && width <= kMaxFieldWidth ? static_cast<int>(width) : 0;
}

int64_t ReadXRefStreamField(std::string_view bytes, size_t position, int64_t width) {
  const int count = XRefStreamFieldBytes(width);
  uint64_t value = 0;
  // Big-endian: bytes 01 02 at width 2 give 258. The caller must keep position plus width within
  // bytes.
  for (int k = 0; k < count; ++k) value = (value << 8) | static_cast<uint8_t>(bytes[position + static_cast<size_t>(k)]);
  // Eight bytes can exceed INT64_MAX; such values saturate.
  return value > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(value);
}

void RemoveCrossReferenceKeys(TPDFDictionary* trailer) {
  // Removes the keys of the cross-reference section itself, and /Type only when it is /XRef,
  // leaving the dictionary's other keys.
  for (const char* key : {"Prev", "XRefStm", "W", "Index", "Filter", "DecodeParms", "Length", "DL"}) trailer->Remove(key);
  if (trailer->GetTypeName() == "XRef") trailer->Remove("Type");
}
