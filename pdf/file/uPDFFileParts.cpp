/*
 * Reads the parts of a PDF file that lie outside its objects. These are the header version, the
 * startxref offset, the kind of cross-reference section at an offset, a classic table with its
 * trailer, and cross-reference stream fields. All bytes come through caller-supplied reader
 * functions, so any source serves, and every parser treats bytes that run short as a cut or
 * damaged part. ReadStartXRef yields the offset that FindXRefSection classifies. ReadXRefTable
 * then walks a table and leaves position where ReadTrailerDictionary looks. Offsets are kept at or
 * below 2^53, and object numbers and generations within 32 bits.
 */
#include "pdf/file/uPDFFileParts.h"

#include <algorithm>
#include <cmath>

#include "pdf/syntax/uPDFCharClass.h"
#include "pdf/syntax/uPDFStructure.h"

using pdfchars::DigitsValue;
using pdfchars::IsDigit;
using pdfchars::IsWhite;

namespace {

// %%EOF is looked for only in the last 1024 bytes of the tail.
constexpr int64_t kEOFSearchSpan = 1024;
constexpr int64_t kLargestOffset = int64_t{1} << 53;
// Eight bytes is the most a field can have and still fit the uint64_t it is built in.
constexpr int kMaxFieldWidth = 8;

bool IsVersionChar(char c) { return IsDigit(c) || c == '.'; }

bool VersionAt(std::string_view text, size_t position, std::string& version) {
  // Only 10 bytes after the marker are read. A position past the end gives an empty view and so an
  // empty version, which is still accepted.
  text = text.substr(std::min(position, text.size()), 10);
  size_t length = 0;
  while (length < text.size() && IsVersionChar(text[length])) ++length;
  text = text.substr(0, length);
  const size_t dots = static_cast<size_t>(std::count(text.begin(), text.end(), '.'));
  // "1.7" passes, while "1.2.3" fails with two dots.
  if (dots > 1) return false;
  version = std::string(text);
  return true;
}

// A fixed-width field of a classic entry: leading blanks, then digits; anything else reads 0.
int64_t EntryField(std::string_view field, int64_t limit) {
  while (!field.empty() && field.front() == ' ') field.remove_prefix(1);
  // A negative DigitsValue result, whether no digits or too large, reads as 0.
  return std::max<int64_t>(0, DigitsValue(field, -1, limit));
}

}  // namespace

bool ReadFileHeader(const TFileStartReader& read, const TFileHeaderRules& rules, std::string& version,
                    bool& displaced) {
  displaced = false;
  const std::string head = read(kFileHeaderBytes);
  const size_t pdf = head.find("%PDF-");
  // The wider repair search runs only when the first KiB has no "%PDF-". If it finds no usable
  // version either, the PostScript route below is tried on the first KiB.
  if (pdf == std::string::npos && rules.Repair) {
    const std::string further = read(kFileHeaderBytesRepair);
    const size_t at = further.find("%PDF-");
    if (at != std::string::npos && VersionAt(further, at + 5, version)) {
      displaced = true;
      return true;
    }
  }
  bool accepted = pdf != std::string::npos && VersionAt(head, pdf + 5, version);
  // A "%PDF-" in the first KiB decides alone. A bad version there (two dots) fails without trying
  // the PostScript marker.
  if (pdf != std::string::npos) return accepted;
  const size_t ps = head.find("%!PS-Adobe-");
  if (ps == std::string::npos) return accepted;
  const size_t marker = std::string_view(head).substr(ps + 11, 20).find("PDF-");
  if (marker == std::string::npos) return accepted;
  // "%!PS-Adobe-3.0 PDF-1.4" gives marker 4 in the view after the 11-byte marker, so the version
  // is read at ps+11+4+4 and reads "1.4".
  return VersionAt(head, ps + 11 + marker + 4, version) || accepted;
}

int64_t ReadStartXRef(std::string_view tail, bool rejectCutRevision) {
  const int64_t length = static_cast<int64_t>(tail.size());
  const int64_t limit = std::max<int64_t>(0, length - kEOFSearchSpan);
  int64_t eof = -1;
  // A tail shorter than 5 bytes skips the loop and gives 0.
  for (int64_t i = length - 5; i >= limit; --i) {
    if (tail.compare(static_cast<size_t>(i), 5, "%%EOF") == 0) {
      eof = i;
      break;
    }
  }
  if (eof < 0) return 0;
  if (rejectCutRevision) {
    const std::string_view after = tail.substr(static_cast<size_t>(eof) + 5);
    if (after.find("trailer") != std::string_view::npos || after.find("startxref") != std::string_view::npos ||
        after.find(" obj") != std::string_view::npos)
      return 0;
  }
  // For "startxref\n1234\n%%EOF", end stops on '4', begin on '1', and gap on the 'f' of startxref.
  // The 9 bytes ending at gap must then spell the keyword.
  int64_t end = eof - 1;
  while (end >= 0 && IsWhite(tail[static_cast<size_t>(end)])) --end;
  if (end < 0 || !IsDigit(tail[static_cast<size_t>(end)])) return 0;
  int64_t begin = end;
  while (begin - 1 >= 0 && IsDigit(tail[static_cast<size_t>(begin - 1)])) --begin;
  if (begin == 0) return 0;
  int64_t gap = begin - 1;
  while (gap >= 0 && IsWhite(tail[static_cast<size_t>(gap)])) --gap;
  // gap == begin - 1 means no white space separates keyword and digits.
  if (gap < 8 || gap == begin - 1 || tail.compare(static_cast<size_t>(gap - 8), 9, "startxref") != 0) return 0;
  // Offsets past 2^53 cannot name a byte of any real file.
  return std::max<int64_t>(
      0, DigitsValue(tail.substr(static_cast<size_t>(begin), static_cast<size_t>(end - begin + 1)), -1, kLargestOffset));
}

// Non-digits are skipped before each number and after the count, so Length reaches the first digit
// of the first entry. The head fails unless an entry digit follows within bytes.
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
  if (!skipNonDigits()) return false;
  head.First = DigitsValue(firstText, -1, INT32_MAX);
  // A count that is no number or exceeds INT32_MAX reads -1 and fails the head.
  head.Count = DigitsValue(countText, -1, INT32_MAX);
  head.Length = i;
  return head.Count >= 0;
}

TXRefSectionStart FindXRefSection(const TFileRangeReader& read, int64_t offset) {
  constexpr size_t npos = std::string_view::npos;
  const int64_t windowStart = std::max<int64_t>(0, offset - kXRefSectionBefore);
  std::string buffer;
  const std::string_view window = read(windowStart, kXRefSectionWindow, buffer);
  const auto at = [windowStart](TXRefSectionKind kind, size_t position) {
    return TXRefSectionStart{kind, windowStart + static_cast<int64_t>(position)};
  };
  size_t xref = window.find("xref");
  const size_t txref = window.find("txref");
  const size_t atOffset = static_cast<size_t>(offset - windowStart);
  // An offset past the end of what was read gives no section.
  if (atOffset >= window.size()) return {};
  const size_t dict = window.find("<<");
  // "startxref" holds "txref", which holds "xref". When the first "xref" is that tail and no "<<"
  // is near, the next "xref" after it is taken.
  if (txref != npos && xref != npos && txref < xref && dict == npos) xref = window.find("xref", txref + 5);
  // A table keyword right at the offset is a classic table even when the window reaches a
  // "<<" (of an empty table's trailer, or of an object just before the table).
  size_t first = atOffset;
  while (first < window.size() && IsWhite(window[first])) ++first;
  if (window.substr(first, 4) == "xref") return at(TXRefSectionKind::Table, first + 4);
  // With no "<<" anywhere in the window, the first real "xref" is the table's keyword.
  if (xref != npos && dict == npos) return at(TXRefSectionKind::Table, xref + 4);
  if (dict == npos) return {};
  // Prefer the dictionary of the object at the offset to one that ends just before it.
  const size_t own = window.find("<<", atOffset);
  return at(TXRefSectionKind::Stream, own != npos ? own : dict);
}

// An entry counts once its kind byte at index 17 is read. 18 bytes give (18+2)/20 = 1 entry, while
// 17 bytes give 0.
int64_t WholeXRefEntries(size_t size) { return static_cast<int64_t>(size + 2) / kXRefEntrySize; }

TXRefClassicEntry ReadXRefClassicEntry(std::string_view bytes) {
  TXRefClassicEntry entry;
  entry.Offset = EntryField(bytes.substr(0, 10), kLargestOffset);
  entry.Generation = EntryField(bytes.substr(std::min<size_t>(11, bytes.size()), 5), INT32_MAX);
  // Bytes too short to reach index 17 give Kind 0.
  entry.Kind = bytes.size() > 17 ? bytes[17] : 0;
  return entry;
}

bool ReadXRefTable(const TFileRangeReader& read, int64_t& position, const TXRefTableEvents& events) {
  // 4096 entries make reads of 81920 bytes.
  constexpr int64_t kEntriesPerRead = 4096;
  std::string headBuffer;
  std::string blockBuffer;
  bool wanted = true;
  for (;;) {
    const std::string_view bytes = read(position, kXRefSubsectionHeadBytes, headBuffer);
    if (bytes.find("trailer") != std::string_view::npos) return true;
    TXRefSubsectionHead head;
    if (!ReadXRefSubsectionHead(bytes, head)) return false;
    position += static_cast<int64_t>(head.Length);
    const int64_t first = head.First, count = head.Count;
    // A missing first number or a zero count ends the table as read, not as damaged.
    if (first < 0 || count <= 0) return true;
    // The entries a block at a time; an entry counts when its kind byte was read.
    const int64_t numbered = std::min(count, int64_t{INT32_MAX} - first + 1);
    // Once OnEntry declines, entries are no longer read, but heads still are, so the trailer is
    // still found.
    for (int64_t done = 0; wanted && done < numbered;) {
      const int64_t step = std::min(numbered - done, kEntriesPerRead);
      const std::string_view block = read(position + done * kXRefEntrySize, step * kXRefEntrySize, blockBuffer);
      const int64_t whole = std::min(step, WholeXRefEntries(block.size()));
      if (whole > 0 && events.OnBlock) events.OnBlock(first + done, whole);
      for (int64_t e = 0; wanted && e < whole; ++e)
        wanted = events.OnEntry(first + done + e, ReadXRefClassicEntry(block.substr(static_cast<size_t>(e * kXRefEntrySize))));
      // A short block means the file was cut there. position moves past the whole subsection and
      // reading stops.
      if (whole < step) {
        position += count * kXRefEntrySize;
        return true;
      }
      done += step;
    }
    // position moves by count, not by numbered, so unnumbered entries are stepped over too.
    position += count * kXRefEntrySize;
  }
}

TPDFDictionary* ReadTrailerDictionary(const TFileRangeReader& read, int64_t position, TPDFStructure& pool) {
  constexpr size_t npos = std::string_view::npos;
  std::string buffer;
  std::string_view text = read(position, kTrailerBytes, buffer);
  const size_t open = text.find("<<");
  if (open == npos || text.find(">>") == npos) return nullptr;
  text.remove_prefix(open);
  // The last byte goes, then bytes up to the last ">>".
  text.remove_suffix(1);
  const size_t close = text.rfind(">>");
  // The closing ">>" must start at least 2 bytes into the text that begins with "<<".
  if (close == npos || close < 2) return nullptr;
  text = text.substr(0, close + 2);
  return As<TPDFDictionary>(pool.Parse(text.data(), text.size()));
}

int XRefStreamFieldBytes(int64_t width) {
  // Widths outside 1..8 take no bytes, so the field reads 0.
  return width >= 1 && width <= kMaxFieldWidth ? static_cast<int>(width) : 0;
}

int64_t ReadXRefStreamField(std::string_view bytes, size_t position, int64_t width) {
  const int count = XRefStreamFieldBytes(width);
  uint64_t value = 0;
  // The field is read big-endian: bytes 0x01 0x02 at width 2 give 258. The caller must supply
  // width bytes at position, since none are checked here.
  for (int k = 0; k < count; ++k) value = (value << 8) | static_cast<uint8_t>(bytes[position + static_cast<size_t>(k)]);
  // Only an 8-byte field can pass INT64_MAX, and such a value is clamped to it.
  return value > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(value);
}

void RemoveCrossReferenceKeys(TPDFDictionary* trailer) {
  for (const char* key : {"Prev", "XRefStm", "W", "Index", "Filter", "DecodeParms", "Length", "DL"}) trailer->Remove(key);
  // /Type is taken out only when it names XRef, so any other /Type stays.
  if (trailer->GetTypeName() == "XRef") trailer->Remove("Type");
}

int64_t OffsetValue(const TPDFObject* value) {
  const TPDFNumeric* number = As<TPDFNumeric>(value);
  if (!number) return -1;
  const double v = number->Value;
  // 2^53: beyond it doubles no longer hold every whole number.
  if (!(v >= 0 && v <= 9007199254740992.0) || v != std::floor(v)) return -1;
  return static_cast<int64_t>(v);
}
