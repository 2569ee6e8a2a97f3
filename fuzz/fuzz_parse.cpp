// Parses arbitrary bytes, prints the value, and reads the print back: the second reading must
// print the same text again (printing is the way values travel between structures). The parts
// the parser reports must agree with the bytes it read: each string's span reads as that
// string, the spans lie in order inside the value, and the value's text with the comments the
// lexer finds between its strings left out (as an encrypted copy writes it) reads the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "pdf/syntax/uPDFLexer.h"
#include "pdf/syntax/uPDFStructure.h"

namespace {

void CheckSpans(const char* data, size_t size, const std::string& printed) {
  TPDFStructure pool;
  TPDFTextSpans spans;
  TPDFObject* value = pool.Parse(data, size, spans);
  if (!value || value->ToText() != printed) __builtin_trap();
  if (spans.Start > spans.End || spans.End > size) __builtin_trap();
  const std::string_view text(data, size);
  std::string uncommented;
  size_t at = spans.Start;
  auto copyGap = [&](size_t to) {
    pdfsyntax::ForEachLexicalPart(text, at, to, [&](const pdfsyntax::TLexicalPart& part) {
      if (part.Kind != pdfsyntax::TLexicalPart::TKind::Comment) return;
      uncommented.append(text.substr(at, part.Start - at));
      at = part.End;
    });
    uncommented.append(text.substr(at, to - at));
    at = to;
  };
  for (const TPDFTextSpans::TSpan& span : spans.Strings) {
    if (span.Start < at || span.End < span.Start || span.End > spans.End) __builtin_trap();
    TPDFStructure again;
    const auto* read = As<TPDFString>(again.Parse(data + span.Start, span.End - span.Start));
    const auto* string = As<TPDFString>(span.Value);
    if (!read || !string || read->Value != string->Value) __builtin_trap();
    copyGap(span.Start);
    uncommented.append(text.substr(span.Start, span.End - span.Start));
    at = span.End;
  }
  copyGap(spans.End);
  // Only a value that closed itself reads the same with its tail (comments and all) cut off.
  if (!spans.Closed) return;
  TPDFStructure again;
  TPDFObject* reread = again.Parse(uncommented);
  if (!reread || reread->ToText() != printed) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TPDFStructure first;
  TPDFObject* value = first.Parse(reinterpret_cast<const char*>(data), size);
  if (!value) return 0;
  const std::string printed = value->ToText();

  TPDFStructure second;
  TPDFObject* again = second.Parse(printed);
  if (!again || again->Kind() != value->Kind() || again->ToText() != printed) __builtin_trap();

  CheckSpans(reinterpret_cast<const char*>(data), size, printed);

  // The container operations that walk values must cope with whatever was read.
  value->Renumber(1);
  if (TPDFDictionary* dictionary = As<TPDFDictionary>(value)) {
    dictionary->GetValue("Type", true);
    TPDFDictionary* copy = second.NewDictionary();
    copy->Assign(dictionary);
  }
  value->Release();
  return 0;
}
