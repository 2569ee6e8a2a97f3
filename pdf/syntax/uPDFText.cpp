/*
 * Converts between UTF-8 and the two byte forms of PDF text strings. A table built at compile time
 * gives the character of each PDFDocEncoding byte, and the same table is searched in reverse to
 * find the byte for a character. UTF-16 is decoded with surrogate pairs joined, and encoded
 * big-endian. Reading picks the form from the leading byte order mark. Writing tries
 * PDFDocEncoding first and falls back to UTF-16BE with its mark. NextUtf8CodePoint is the single
 * UTF-8 decoder that IsUtf8, ValidUtf8 and the writer all share.
 */
#include "pdf/syntax/uPDFText.h"

#include <array>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The character of each PDFDocEncoding byte. It is Latin-1 but for 0x18 to 0x1F (spacing
// accents), 0x80 to 0x9E (punctuation, ligatures and letters of Windows-1252), 0xA0 (the euro
// sign) and the undefined 0x7F, 0x9F and 0xAD.
constexpr std::array<char32_t, 256> MakePdfDocTable() {
  std::array<char32_t, 256> table{};
  // Starts from identity so that every byte left untouched below keeps its Latin-1 character.
  for (char32_t b = 0; b < 256; ++b) table[b] = b;
  constexpr char32_t accents[8] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
  for (int i = 0; i < 8; ++i) table[0x18 + i] = accents[i];
  constexpr char32_t high[31] = {0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044,
                                 0x2039, 0x203A, 0x2212, 0x2030, 0x201E, 0x201C, 0x201D, 0x2018,
                                 0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141, 0x0152, 0x0160,
                                 0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E};
  for (int i = 0; i < 31; ++i) table[0x80 + i] = high[i];
  table[0x7F] = table[0x9F] = table[0xAD] = kReplacement;
  table[0xA0] = 0x20AC;
  return table;
}
constexpr std::array<char32_t, 256> kPdfDoc = MakePdfDocTable();

constexpr std::string_view kUtf16BE = "\xFE\xFF", kUtf16LE = "\xFF\xFE", kUtf8Mark = "\xEF\xBB\xBF";

bool StartsWith(std::string_view bytes, std::string_view mark) { return bytes.substr(0, mark.size()) == mark; }
bool HasByteOrderMark(std::string_view bytes) {
  return StartsWith(bytes, kUtf16BE) || StartsWith(bytes, kUtf16LE) || StartsWith(bytes, kUtf8Mark);
}

// UTF-16 code units in the given byte order; surrogate pairs join, a lone surrogate is U+FFFD.
std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian) {
  std::string out;
  out.reserve(bytes.size());
  auto unitAt = [&](size_t i) -> char32_t {
    const auto a = static_cast<uint8_t>(bytes[i]), b = static_cast<uint8_t>(bytes[i + 1]);
    return bigEndian ? (a << 8 | b) : (b << 8 | a);
  };
  // The `i + 1 <` bound drops a last odd byte rather than reading past the end.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const char32_t unit = unitAt(i);
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < bytes.size()) {
      const char32_t low = unitAt(i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // Worked example: units D83D DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and the
        // extra `i += 2` skips the low unit.
        AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        i += 2;
        continue;
      }
    }
    // A high surrogate with no low unit after it, or a low surrogate on its own, lands here and
    // becomes U+FFFD.
    AppendUtf8(out, unit >= 0xD800 && unit <= 0xDFFF ? kReplacement : unit);
  }
  return out;
}

void AppendUtf16BE(std::string& out, char32_t cp) {
  auto unit = [&](char32_t u) {
    out += static_cast<char>(u >> 8);
    out += static_cast<char>(u & 0xFF);
  };
  if (cp < 0x10000) {
    unit(cp);
  } else {
    // Worked example: 0x1F600 - 0x10000 = 0xF600, which gives the high unit D83D from its top ten
    // bits and the low unit DE00 from its bottom ten.
    unit(0xD800 + ((cp - 0x10000) >> 10));
    unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
  }
}

}  // namespace

bool NextUtf8CodePoint(std::string_view text, size_t& at, char32_t& cp) {
  const auto lead = static_cast<uint8_t>(text[at]);
  size_t extra = 0;
  char32_t min = 0;
  if (lead < 0x80) {
    cp = lead;
  } else if ((lead & 0xE0) == 0xC0) {
    cp = lead & 0x1F, extra = 1, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    cp = lead & 0x0F, extra = 2, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    cp = lead & 0x07, extra = 3, min = 0x10000;
  } else {
    return false;
  }
  // A sequence cut off by the end of the text fails before any continuation byte is read.
  if (at + extra >= text.size() && extra) return false;
  for (size_t i = 1; i <= extra; ++i) {
    const auto c = static_cast<uint8_t>(text[at + i]);
    if ((c & 0xC0) != 0x80) return false;
    cp = (cp << 6) | (c & 0x3F);
  }
  // `at` advances even when the checks on the next line then fail; callers that retry reset it
  // themselves.
  at += extra + 1;
  // Rejects overlong forms, for example C0 80 decodes to 0, which is below min 0x80, as well as
  // surrogates and values above U+10FFFF.
  return cp >= min && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool IsUtf8(std::string_view text) {
  char32_t cp = 0;
  for (size_t at = 0; at < text.size();)
    if (!NextUtf8CodePoint(text, at, cp)) return false;
  return true;
}

std::string ValidUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  char32_t cp = 0;
  for (size_t at = 0; at < text.size();) {
    const size_t start = at;
    if (NextUtf8CodePoint(text, at, cp)) {
      out.append(text.substr(start, at - start));
    } else {
      AppendUtf8(out, kReplacement);
      // Only the lead byte is consumed, so a truncated "\xE2\x82" at the end gives two U+FFFD: one
      // for E2, then one for the stray 0x82.
      at = start + 1;
    }
  }
  return out;
}

char32_t PdfDocCodePoint(uint8_t byte) { return kPdfDoc[byte]; }

int PdfDocByte(char32_t cp) {
  // Three bytes map to U+FFFD, so without this check the search below would return 0x7F for it.
  if (cp == kReplacement) return -1;
  // Most text is Latin-1 and its byte is the code point itself.
  if (cp < 256 && kPdfDoc[cp] == cp) return static_cast<int>(cp);
  // Bytes below 0x18 hold only their own code points, which the fast path already covers. For
  // instance, a character the table places at 0x18 returns 24 here.
  for (int b = 0x18; b < 256; ++b)
    if (kPdfDoc[static_cast<size_t>(b)] == cp) return b;
  return -1;
}

std::string TextStringToUtf8(std::string_view bytes) {
  if (StartsWith(bytes, kUtf16BE)) return Utf16ToUtf8(bytes.substr(2), true);
  if (StartsWith(bytes, kUtf16LE)) return Utf16ToUtf8(bytes.substr(2), false);
  std::string out;
  out.reserve(bytes.size());
  if (StartsWith(bytes, kUtf8Mark)) return ValidUtf8(bytes.substr(3));
  for (const char c : bytes) AppendUtf8(out, PdfDocCodePoint(static_cast<uint8_t>(c)));
  return out;
}

bool Utf8ToTextString(std::string_view utf8, std::string& bytes) {
  bytes.clear();
  if (!IsUtf8(utf8)) return false;
  char32_t cp = 0;
  bool fits = true;
  for (size_t at = 0; at < utf8.size() && fits;) {
    // The return value can be ignored because IsUtf8 has already vouched for every sequence.
    NextUtf8CodePoint(utf8, at, cp);
    const int b = PdfDocByte(cp);
    fits = b >= 0;
    // When a character has no byte, `fits` stops the loop, and the partial bytes are replaced by
    // the UTF-16 form below.
    if (fits) bytes += static_cast<char>(b);
  }
  // PDFDocEncoding text that begins like a byte order mark ("\u00FE\u00FF...") would be read
  // as UTF-16 or UTF-8; it is stored as UTF-16 too.
  if (fits && !HasByteOrderMark(bytes)) return true;
  bytes = "\xFE\xFF";
  for (size_t at = 0; at < utf8.size();) {
    NextUtf8CodePoint(utf8, at, cp);
    AppendUtf16BE(bytes, cp);
  }
  return true;
}
