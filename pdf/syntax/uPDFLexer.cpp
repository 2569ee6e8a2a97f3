#include "pdf/syntax/uPDFLexer.h"

#include <array>


namespace pdfsyntax {

namespace {

// The byte classes the shape scan tells apart, from one table (a copy's read-back scans every
// object's text, so the loop stays short).
enum TByteClass : uint8_t { kRegular, kWhite, kOpenString, kLess, kGreater, kOpenArray, kCloseArray, kSlash, kOther };

constexpr std::array<uint8_t, 256> MakeByteClasses() {
  std::array<uint8_t, 256> classes{};
  for (int c : {0, 9, 10, 12, 13, 32}) classes[static_cast<size_t>(c)] = kWhite;
  classes['('] = kOpenString;
  classes['%'] = kOpenString;
  classes['<'] = kLess;
  classes['>'] = kGreater;
  classes['['] = kOpenArray;
  classes[']'] = kCloseArray;
  classes['/'] = kSlash;
  classes[')'] = kOther;
  classes['{'] = kOther;
  classes['}'] = kOther;
  return classes;
}
constexpr std::array<uint8_t, 256> kByteClasses = MakeByteClasses();

inline uint8_t ClassOf(char c) { return kByteClasses[static_cast<uint8_t>(c)]; }

}  // namespace

TLexicalShape LexicalShape(std::string_view text, size_t begin, size_t end, TObjectKeyword* keyword) {
  TLexicalShape shape;
  end = end < text.size() ? end : text.size();
  size_t at = begin;
  while (at < end) {
    const uint8_t kind = ClassOf(text[at]);
    if (kind == kRegular) {
      // A word: a number, a keyword, "R" (the most common token, tested first). Only "endobj"
      // and "stream" end the value.
      const size_t start = at;
      while (at < end && ClassOf(text[at]) == kRegular) ++at;
      const size_t length = at - start;
      if ((length == 6 && text.compare(start, 6, "endobj") == 0) ||
          (length == 6 && text.compare(start, 6, "stream") == 0)) {
        if (keyword) {
          keyword->At = start;
          keyword->Stream = text[start] == 's';
        }
        return shape;
      }
      continue;
    }
    switch (kind) {
      case kLess:
        if (at + 1 < end && text[at + 1] == '<') {
          ++shape.Openings;
          at += 2;
          break;
        }
        [[fallthrough]];
      case kOpenString: {
        const TLexicalPart part = LexicalPartAt(text, at, end);
        if (part.Kind != TLexicalPart::TKind::Comment) ++shape.Strings;
        if (!part.Closed) return shape;
        at = part.End;
        break;
      }
      case kGreater:
        if (at + 1 < end && text[at + 1] == '>') {
          ++shape.Closings;
          at += 2;
        } else {
          ++at;
        }
        break;
      case kOpenArray:
        ++shape.Openings;
        ++at;
        break;
      case kCloseArray:
        ++shape.Closings;
        ++at;
        break;
      case kSlash:
        ++at;
        while (at < end && ClassOf(text[at]) == kRegular) ++at;
        break;
      default:  // white space, and the delimiters that count for nothing here
        ++at;
        break;
    }
  }
  return shape;
}

TObjectKeyword FindObjectKeyword(std::string_view text, size_t begin) {
  TObjectKeyword found;
  LexicalShape(text, begin, text.size(), &found);
  return found;
}

}  // namespace pdfsyntax
