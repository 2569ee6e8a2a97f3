#include "pdf/syntax/uPDFLexer.h"

#include "pdf/syntax/uPDFCharClass.h"

namespace pdfsyntax {

TLexicalShape LexicalShape(std::string_view text, size_t begin, size_t end, TObjectKeyword* keyword) {
  TLexicalShape shape;
  end = end < text.size() ? end : text.size();
  size_t at = begin;
  while (at < end) {
    const char c = text[at];
    if (pdfchars::IsWhite(c)) {
      ++at;
    } else if (c == '(' || c == '%' || (c == '<' && !(at + 1 < end && text[at + 1] == '<'))) {
      const TLexicalPart part = LexicalPartAt(text, at, end);
      if (part.Kind != TLexicalPart::TKind::Comment) ++shape.Strings;
      if (!part.Closed) break;
      at = part.End;
    } else if (c == '/') {
      ++at;
      while (at < end && !pdfchars::IsWhite(text[at]) && !pdfchars::IsDelimiter(text[at])) ++at;
    } else if (c == '<' || c == '[') {
      ++shape.Openings;
      at += c == '<' ? 2 : 1;
    } else if (c == ']' || (c == '>' && at + 1 < end && text[at + 1] == '>')) {
      ++shape.Closings;
      at += c == '>' ? 2 : 1;
    } else if (pdfchars::IsDelimiter(c) || c == '}') {
      ++at;
    } else {
      const size_t start = at;
      while (at < end && !pdfchars::IsWhite(text[at]) && !pdfchars::IsDelimiter(text[at]) && text[at] != '}') ++at;
      const std::string_view word = text.substr(start, at - start);
      if (word == "endobj" || word == "stream") {
        if (keyword) {
          keyword->At = start;
          keyword->Stream = word == "stream";
        }
        break;
      }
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
