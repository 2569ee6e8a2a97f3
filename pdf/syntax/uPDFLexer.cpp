#include "pdf/syntax/uPDFLexer.h"

#include "pdf/syntax/uPDFCharClass.h"

namespace pdfsyntax {

TObjectKeyword FindObjectKeyword(std::string_view text, size_t begin) {
  TObjectKeyword found;
  size_t at = begin;
  while (at < text.size()) {
    const char c = text[at];
    if (pdfchars::IsWhite(c)) {
      ++at;
    } else if (c == '(' || c == '%' || (c == '<' && !(at + 1 < text.size() && text[at + 1] == '<'))) {
      const TLexicalPart part = LexicalPartAt(text, at, text.size());
      if (!part.Closed) return found;
      at = part.End;
    } else if (c == '/') {
      ++at;
      while (at < text.size() && !pdfchars::IsWhite(text[at]) && !pdfchars::IsDelimiter(text[at])) ++at;
    } else if (pdfchars::IsDelimiter(c) || c == '}') {
      at += c == '<' ? 2 : 1;
    } else {
      const size_t start = at;
      while (at < text.size() && !pdfchars::IsWhite(text[at]) && !pdfchars::IsDelimiter(text[at]) && text[at] != '}') ++at;
      const std::string_view word = text.substr(start, at - start);
      if (word == "endobj" || word == "stream") {
        found.At = start;
        found.Stream = word == "stream";
        return found;
      }
    }
  }
  return found;
}

}  // namespace pdfsyntax
