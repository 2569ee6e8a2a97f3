/*
 * Converts between UTF-8 and Windows-1252 bytes. Bytes below 0x80 and 0xA0–0xFF share their
 * Unicode value, and kHigh supplies 0x80–0x9F in both directions. Utf8ToLibrary is all-or-nothing:
 * any character it cannot map leaves the text as given, while LibraryToUtf8 maps every byte.
 */
#include "TextCodec.h"

#include "pdf/syntax/uPDFText.h"

namespace textcodec {

namespace {

// Code points of the bytes 0x80..0x9F; the undefined five keep their own value.
constexpr char32_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

}  // namespace

int Cp1252Byte(char32_t cp) {
  // For example, U+00E9 returns 0xE9 directly.
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
  for (int k = 0; k < 32; ++k)
    if (kHigh[k] == cp) return 0x80 + k;
  return -1;
}

char32_t Cp1252CodePoint(unsigned char byte) {
  return (byte >= 0x80 && byte < 0xA0) ? kHigh[byte - 0x80] : byte;
}

std::string Utf8ToLibrary(const std::string& utf8) {
  std::string out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    char32_t cp;
    // Malformed input or an unmappable character gives back the original UTF-8 untouched, never a
    // partial conversion.
    if (!NextUtf8CodePoint(utf8, i, cp)) return utf8;
    int byte = Cp1252Byte(cp);
    if (byte < 0) return utf8;
    out += static_cast<char>(byte);
  }
  return out;
}

std::string LibraryToUtf8(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size());
  // Every byte has a code point, so this direction cannot fail.
  for (unsigned char c : bytes) AppendUtf8(out, Cp1252CodePoint(c));
  return out;
}

}  // namespace textcodec
