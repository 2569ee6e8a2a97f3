#pragma once
// Writing a PDF file object by object: header, plain indirect objects, one classic
// cross-reference table and the trailer. Used by the file encryption and decryption copy.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/platform/uPlatformByteSink.h"
#include "pdf/write/uPDFXRefWriter.h"
#include "pdf/syntax/uPDFLexer.h"

class TPDFDictionary;
class TPDFObject;
struct TPDFTextSpans;
struct TSmartPDFObjectText;

class TSmartPDFWriter {
 public:
  explicit TSmartPDFWriter(platform::TByteSink& stream) : Stream(stream) {}
  // Stream data left in the source are copied in pieces of this many bytes, cut to whole AES
  // blocks (a copy gives its reader's).
  size_t PieceBytes = size_t{8} << 20;

  // "%PDF-" and the version, then a comment line of four bytes above 127 that marks the
  // file as binary.
  void WriteHeader(const std::string& version = "1.4");
  // "N G obj", the text, "endobj"; records the position for the table.
  void WriteObject(int32_t objNum, int32_t genNum, const std::string& text);
  // The same for a value, printed straight to the output (stream data is not copied again).
  void WriteObject(int32_t objNum, int32_t genNum, const TPDFObject* value);
  // An object moved from the text it was read from: the bytes of its value as they are, less
  // what must change: each string printed anew when stringsChanged (its bytes were crypted),
  // a stream's /Length set to its data length where it says otherwise, and a stream's data
  // (as they stand in the object's text, or crypted by its DataCrypt: read from the source in
  // pieces, or taken with the text as a job of the output) after the dictionary. False when
  // data left in the source could not be read or crypted (a job that fails fails the output).
  bool WriteCopiedObject(int32_t objNum, int32_t genNum, TSmartPDFObjectText& object, bool stringsChanged);
  // The value of an object that is no stream, as WriteCopiedObject writes it, appended to out
  // (a member of an object stream being made).
  static void AppendCopiedValue(std::string& out, const TSmartPDFObjectText& object, bool stringsChanged);
  // The brackets and strings the text WriteCopiedObject writes for object holds (the source's
  // but for a /Length that is no number), for the check of the written copy.
  static pdfsyntax::TLexicalShape CopiedShape(const TSmartPDFObjectText& object);
  // "xref", the table of the recorded objects (one subsection per run of consecutive recorded
  // numbers, starting with 0), "trailer", the trailer, "startxref", "%%EOF".
  void WriteXRefAndTrailer(TPDFDictionary* trailer, int64_t base);
  // Records that objNum is the member at index of the object stream streamNum (written, or
  // to be written, as an object of its own).
  void RecordCompressed(int32_t objNum, int32_t streamNum, int32_t index);
  // A cross-reference stream as object objNum (the last object of the file), holding the
  // recorded objects, the compressed ones and itself, then "startxref" and "%%EOF". Its
  // dictionary is the trailer's keys with /Type /XRef, /Size, /W and its compressed /Length;
  // the trailer gets those keys.
  void WriteXRefStream(TPDFDictionary* trailer, int32_t objNum);

  // An update appended to a file: its section lists only the objects written and the numbers
  // freed (one subsection per run of consecutive numbers, nothing listed free between them),
  // and its trailer names the section before it (/Prev) and keeps /Size at least the file's.
  struct TAppended {
    int64_t Prev = 0;
    int32_t Size = 0;
  };
  std::optional<TAppended> Appending;
  // Records a number freed by an appended update, with the generation its next use takes.
  void RecordFree(int32_t objNum, int32_t nextGeneration);

  platform::TByteSink& Stream;
  // Comments inside a copied object's text are left out (an encrypted copy: a comment is
  // white space, and its text would stand in clear beside crypted strings).
  bool DropComments = false;
  std::vector<int64_t> Positions;
  std::vector<int32_t> Generations;
  std::vector<int32_t> Numbers;
  struct TCompressed {
    int32_t Number = 0;
    int32_t Stream = 0;
    int32_t Index = 0;
  };
  std::vector<TCompressed> Compressed;
  std::vector<std::pair<int32_t, int32_t>> Freed;  // number, next generation

 private:
  // A change to an object's text: the bytes from Start to End give way to the bytes of
  // FEditText from TextStart to TextEnd.
  struct TTextEdit {
    size_t Start = 0;
    size_t End = 0;
    size_t TextStart = 0;
    size_t TextEnd = 0;
  };
  void BeginObject(int32_t objNum, int32_t genNum);
  // The output as a table's text goes to it.
  TXRefTableText::TOut SinkOut();
  // The classic table of an appended update, its trailer, "startxref" and "%%EOF".
  void WriteAppendedTable(TPDFDictionary* trailer);
  // The trailer keys of an appended update's section: /Prev and /Size.
  void SetAppendedKeys(TPDFDictionary* trailer, int32_t highest) const;
  // The index of the newest record of each recorded number above 0, by number.
  std::vector<size_t> NewestByNumber() const;
  bool AddLengthEdit(const TSmartPDFObjectText& object);
  // value's bytes from from to to, as they are (but for comments, when DropComments).
  void WriteText(std::string_view value, size_t from, size_t to);
  // Data left in the source, read, crypted and written piece by piece.
  bool WriteSourceData(TSmartPDFObjectText& object);

  // Kept from one object to the next, so a copy of many objects allocates for few of them.
  std::vector<TTextEdit> FEdits;  // a /Length replaced, at most
  std::string FEditText;
  std::string FPrinted;  // the text of one changed string
  std::string FPiece;
};
