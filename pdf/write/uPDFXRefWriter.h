#pragma once
// The text of a file's cross-reference section as both engines write it: the file's header,
// the rows of a classic table in their subsections, and the trailer with "startxref" and
// "%%EOF". What a table lists (which numbers, in which subsections) is each writer's own
// (uPDFXRefLayout); how it is spelled is here.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class TPDFDictionary;

// "%PDF-", the version, then a comment line of four bytes above 127 that marks the file as
// binary.
std::string FileHeaderText(const std::string& version);

// "trailer", the trailer's text (with an end of line), "startxref", the offset of the section
// and "%%EOF"; an empty dictionary when there is no trailer.
std::string TrailerTailText(const TPDFDictionary* trailer, int64_t xrefOffset);

// A classic table, "xref" first, its text handed to out in pieces of about a megabyte.
class TXRefTableText {
 public:
  // Takes text; false when the output failed (the rest is then not given).
  using TOut = std::function<bool(std::string_view text)>;
  explicit TXRefTableText(TOut out);
  // The head "first count" of a subsection.
  void Subsection(int64_t first, int64_t count);
  // One 20-byte row: the offset in 10 digits, the generation in 5, the kind ('n' or 'f');
  // fields that do not fit their width are printed in full.
  void Row(int64_t offset, int64_t generation, char kind);
  // Hands on what is left; false when the output failed at any time.
  bool Finish();

 private:
  void Spill();
  TOut FOut;
  std::string FText;
  bool FOk = true;
};
