#pragma once
// The parts of an object's text a copy must treat by their kind whatever the parser made of
// them: string tokens (whose bytes are crypted) and comments (which are white space). Found
// by the format's lexical rules alone, so a string the parsed value does not reach (the first
// value of a key given twice, a string where a key belongs, text after the point where the
// parser gave up) is found all the same.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pdfsyntax {

struct TLexicalPart {
  enum class TKind { LiteralString, HexString, Comment };
  TKind Kind = TKind::Comment;
  size_t Start = 0;  // the first byte: '(' , '<' or '%'
  size_t End = 0;    // just after the part: its closer, or the end of the comment's line
  bool Closed = true;  // false for a string the end of the text cut short
};

// The bytes a literal string's scan stops at: '(', ')' and '\\'. The bytes between are passed
// over by one table test each: an encrypted string's bytes are random, and a test per kind of
// byte would be mispredicted on nearly every one.
inline constexpr std::array<bool, 256> kLiteralStops = [] {
  std::array<bool, 256> stops{};
  stops['('] = stops[')'] = stops['\\'] = true;
  return stops;
}();

// The string or comment that starts at at (text[at] is '(', '%', or a '<' not followed by
// another), read no further than end.
inline TLexicalPart LexicalPartAt(std::string_view text, size_t at, size_t end) {
  TLexicalPart found;
  found.Start = at;
  const char c = text[at];
  if (c == '(') {
    found.Kind = TLexicalPart::TKind::LiteralString;
    int depth = 1;
    size_t k = at + 1;
    while (k < end) {
      const char b = text[k];
      if (!kLiteralStops[static_cast<uint8_t>(b)]) {
        ++k;
      } else if (b == '\\') {
        k += 2;
      } else {
        ++k;
        if (b == '(') {
          ++depth;
        } else if (--depth == 0) {
          break;
        }
      }
    }
    found.Closed = depth == 0 && k <= end;
    found.End = k < end ? k : end;
  } else if (c == '<') {
    found.Kind = TLexicalPart::TKind::HexString;
    size_t k = text.substr(0, end).find('>', at + 1);  // a library search, many bytes at a time
    if (k == std::string_view::npos) k = end;
    found.Closed = k < end;
    found.End = k < end ? k + 1 : end;
  } else {
    found.Kind = TLexicalPart::TKind::Comment;
    size_t k = at + 1;
    while (k < end && text[k] != '\n' && text[k] != '\r') ++k;
    found.End = k;
  }
  return found;
}

// Calls part(const TLexicalPart&) for each string and comment in text from begin to end, in
// order. A '<<' or '>>' is a delimiter, not a hex string; a comment ends before its line's
// end-of-line bytes.
template <class TPartFn>
void ForEachLexicalPart(std::string_view text, size_t begin, size_t end, TPartFn&& part) {
  end = end < text.size() ? end : text.size();
  size_t at = begin;
  while (at < end) {
    const char c = text[at];
    if (c == '<' && at + 1 < end && text[at + 1] == '<') {
      at += 2;
    } else if (c == '(' || c == '<' || c == '%') {
      const TLexicalPart found = LexicalPartAt(text, at, end);
      part(found);
      at = found.End;
    } else {
      ++at;
    }
  }
}

// The keyword that ends an object's value in a file: "endobj", or "stream" before a stream's
// data. Found as a token of its own (not inside a string, comment or name); At is npos when
// there is none, or a string runs unclosed to the end of the text before one.
struct TObjectKeyword {
  size_t At = std::string_view::npos;
  bool Stream = false;
};
TObjectKeyword FindObjectKeyword(std::string_view text, size_t begin);

// The brackets and strings of a value's text, as the lexical rules find them: what a copy
// of the value must hold again however its strings and white space were rewritten. A value
// cut short, left unclosed or missing a part the parser could not read shows another shape.
struct TLexicalShape {
  uint32_t Openings = 0;  // '[' and '<<'
  uint32_t Closings = 0;  // ']' and '>>'
  uint32_t Strings = 0;
  bool operator==(const TLexicalShape&) const = default;
};
// The shape of text from begin up to end, or up to an "endobj" or "stream" keyword before it
// (whose place keyword gets, when given).
TLexicalShape LexicalShape(std::string_view text, size_t begin, size_t end, TObjectKeyword* keyword = nullptr);

}  // namespace pdfsyntax
