/*
 * Spells out the file header, the classic cross-reference table and the trailer as text.
 * TXRefTableText collects "xref", the subsection heads and the 20-byte rows in a buffer. It hands
 * that buffer to its output whenever the buffer reaches a megabyte, and once more in Finish. After
 * the first failed hand-over no further text is passed on, and Finish reports false.
 */
#include "pdf/write/uPDFXRefWriter.h"

#include "pdf/syntax/uPDFExtra.h"
#include "pdf/syntax/uPDFStructure.h"

namespace {

// Text given to the output at a time.
constexpr size_t kPieceBytes = size_t{1} << 20;

void PutDigits(char* out, int64_t value, int width) {
  uint64_t v = static_cast<uint64_t>(value);
  // Fills exactly `width` digits from the right, zero-padded; Row only calls it once the value is
  // known to fit.
  for (int k = width - 1; k >= 0; --k, v /= 10) out[k] = static_cast<char>('0' + v % 10);
}

}  // namespace

std::string FileHeaderText(const std::string& version) { return "%PDF-" + version + "\n%\xE2\xE3\xCF\xD3\n"; }

std::string TrailerTailText(const TPDFDictionary* trailer, int64_t xrefOffset) {
  std::string text = "trailer\n";
  text += trailer ? trailer->ToText() : std::string("<<\n>>\n");
  // Keeps "startxref" on its own line even when the dictionary text has no trailing newline.
  if (text.back() != '\n') text += '\n';
  text += "startxref\n" + std::to_string(xrefOffset) + "\n%%EOF\n";
  return text;
}

TXRefTableText::TXRefTableText(TOut out) : FOut(std::move(out)) { FText = "xref\n"; }

void TXRefTableText::Subsection(int64_t first, int64_t count) {
  FText += std::to_string(first);
  FText += ' ';
  FText += std::to_string(count);
  FText += '\n';
  Spill();
}

void TXRefTableText::Row(int64_t offset, int64_t generation, char kind) {
  if (offset < 0 || offset > 9999999999 || generation < 0 || generation > 99999) {
    FText += FormatNumber(static_cast<double>(offset), 0, 10) + " " +
             FormatNumber(static_cast<double>(generation), 0, 5) + " " + kind + " \n";
  } else {
    // Worked example: offset 1234, generation 0, kind 'n' gives "0000001234 00000 n \n". The
    // offset starts at index 0, the generation at 11 and the kind at 17; the NUL at index 20 is
    // not appended.
    char line[21] = "0000000000 00000 n \n";
    PutDigits(line, offset, 10);
    PutDigits(line + 11, generation, 5);
    line[17] = kind;
    FText.append(line, 20);
  }
  Spill();
}

void TXRefTableText::Spill() {
  if (FText.size() < kPieceBytes) return;
  // The short-circuit means the output is never called again after a failure, though the buffer is
  // still cleared.
  FOk = FOk && FOut(FText);
  FText.clear();
}

bool TXRefTableText::Finish() {
  // Also sends a final piece that may be empty.
  FOk = FOk && FOut(FText);
  FText.clear();
  return FOk;
}
