#include "pdf/smartaccess/uPDFSmartWriter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "pdf/filters/uPDFFlate.h"
#include "pdf/smartaccess/uPDFSmartAccess.h"
#include "pdf/syntax/uPDFCharClass.h"
#include "pdf/syntax/uPDFExtra.h"
#include "pdf/syntax/uPDFLexer.h"
#include "pdf/syntax/uPDFStructure.h"
#include "pdf/write/uPDFXRefLayout.h"
#include "pdf/write/uPDFXRefWriter.h"

namespace {
// Bytes a field of the cross-reference stream needs for values up to max (at least 1).
int FieldWidth(uint64_t max) {
  int width = 1;
  while (width < 8 && (max >> (8 * width)) != 0) ++width;
  return width;
}

void PutBigEndian(char* out, uint64_t value, int width) {
  for (int k = width - 1; k >= 0; --k, value >>= 8) out[k] = static_cast<char>(value & 0xFF);
}

// The data of a stream held in its object's text, crypted as a job of the output (which may
// run on another core) into the bytes their DataCrypt announced.
class TDataCryptJob : public platform::TByteJob {
 public:
  explicit TDataCryptJob(TSmartPDFObjectText& object)
      : FCrypt(std::move(object.DataCrypt)), FStart(static_cast<size_t>(object.Data.Start)),
        FLength(static_cast<size_t>(object.Data.Length)) {
    Bytes = std::move(object.Text);
    Length = static_cast<size_t>(FCrypt->OutputLength());
  }
  bool Run() override {
    Start = FStart;
    size_t length = FLength;
    if (!FCrypt->CryptWhole(Bytes, Start, length, Spare)) return false;
    Length = length;
    return true;
  }
  bool InPlace() const { return FCrypt->InPlace(); }
  bool Quick() const { return FCrypt->Quick(); }

 private:
  std::unique_ptr<TStreamDataCrypt> FCrypt;
  size_t FStart, FLength;  // of the data in Bytes
};

}  // namespace

TXRefTableText::TOut TSmartPDFWriter::SinkOut() {
  return [this](std::string_view text) {
    Stream.Write(text.data(), text.size());
    return Stream.Ok();
  };
}

void TSmartPDFWriter::WriteHeader(const std::string& version) { Stream.Write(FileHeaderText(version)); }

void TSmartPDFWriter::BeginObject(int32_t objNum, int32_t genNum) {
  Numbers.push_back(objNum);
  Generations.push_back(genNum);
  Positions.push_back(Stream.Position());
  // "N G obj", the digits written from the right end of the buffer.
  char head[32];
  char* p = head + sizeof head;
  auto put = [&p](const char* text, size_t length) { p = std::copy_backward(text, text + length, p); };
  auto putNumber = [&p](int32_t value) {
    uint32_t v = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    do *--p = static_cast<char>('0' + v % 10); while (v /= 10);
    if (value < 0) *--p = '-';
  };
  put(" obj\n", 5);
  putNumber(genNum);
  put(" ", 1);
  putNumber(objNum);
  Stream.Write(p, static_cast<size_t>(head + sizeof head - p));
}

void TSmartPDFWriter::WriteObject(int32_t objNum, int32_t genNum, const std::string& text) {
  BeginObject(objNum, genNum);
  Stream.Write(text);
  if (text.empty() || text.back() != '\n') Stream.Write("\n", 1);
  Stream.Write("endobj\n", 7);
}

void TSmartPDFWriter::WriteObject(int32_t objNum, int32_t genNum, const TPDFObject* value) {
  const auto* stream = As<TPDFStream>(value);
  if (!stream) {
    WriteObject(objNum, genNum, value ? value->ToText() : std::string("null"));
    return;
  }
  // Same bytes as the stream's printed text, without building it in one piece.
  BeginObject(objNum, genNum);
  std::string head;
  stream->Dictionary->AppendText(head);
  head += "stream\n";
  Stream.Write(head);
  Stream.Write(stream->Data.data(), stream->Data.size());
  Stream.Write("\nendstream\nendobj\n", 18);
}

// Adds the edit that makes a stream dictionary's /Length its data length, when it says
// otherwise; false when the dictionary must be printed anew instead (it has no /Length).
pdfsyntax::TLexicalShape TSmartPDFWriter::CopiedShape(const TSmartPDFObjectText& object) {
  const std::string_view value = std::string_view(object.Text).substr(object.ValueStart);
  pdfsyntax::TLexicalShape shape = pdfsyntax::LexicalShape(value, object.Spans.Start, object.Spans.End);
  const auto* dictionary = object.IsStream ? As<TPDFDictionary>(object.Value) : nullptr;
  const TPDFObject* length = dictionary ? dictionary->GetValue("Length") : nullptr;
  if (length && !As<TPDFNumeric>(length)) {
    // A /Length that is no number gives way to one.
    for (const TPDFTextSpans::TSpan& entry : object.Spans.Entries) {
      if (entry.Value != length) continue;
      const pdfsyntax::TLexicalShape replaced = pdfsyntax::LexicalShape(value, entry.Start, entry.End);
      shape.Openings -= std::min(shape.Openings, replaced.Openings);
      shape.Closings -= std::min(shape.Closings, replaced.Closings);
      shape.Strings -= std::min(shape.Strings, replaced.Strings);
      break;
    }
  }
  return shape;
}

bool TSmartPDFWriter::AddLengthEdit(const TSmartPDFObjectText& object) {
  const auto* dictionary = As<TPDFDictionary>(object.Value);
  const TPDFObject* length = dictionary->GetValue("Length");
  const uint64_t dataLength = object.DataLength();
  if (const auto* number = As<TPDFNumeric>(length); number && number->Value == static_cast<double>(dataLength))
    return true;
  TTextEdit edit;
  const std::string actual = std::to_string(dataLength);
  const std::string_view value = std::string_view(object.Text).substr(object.ValueStart);
  // Whether the byte at would run into a number put just beside it.
  const auto joins = [&](size_t at) {
    return at < value.size() && !pdfchars::IsWhite(value[at]) && !pdfchars::IsDelimiter(value[at]);
  };
  if (length) {
    auto it = object.Spans.Entries.rbegin();
    while (it != object.Spans.Entries.rend() && it->Value != length) ++it;
    if (it == object.Spans.Entries.rend()) return false;
    edit.Start = it->Start;
    edit.End = it->End;
    // Copied as text, a number the parser read only in part (1e300) is replaced whole.
    if (object.AsText)
      while (joins(edit.End)) ++edit.End;
    // A value that needed no space to stand apart (/Length/Name) gets one on each side it
    // now needs, so that the number joins neither the key nor a word after it.
    edit.TextStart = FEditText.size();
    if (edit.Start > 0 && joins(edit.Start - 1)) FEditText += ' ';
    FEditText += actual;
    if (joins(edit.End)) FEditText += ' ';
  } else {
    // No /Length: it goes first, where no key can be left without its value (an entry put
    // before the ">>" could become the value of a last key written without one). The
    // dictionary is not printed anew, which would drop what the parser did not keep: the
    // first value of a key given twice, text it could not read.
    edit.Start = edit.End = object.Spans.Start + 2;
    edit.TextStart = FEditText.size();
    FEditText += " /Length " + actual;
    // A word right after the "<<" (a stray number, say) would otherwise run into the length.
    if (joins(edit.Start)) FEditText += ' ';
  }
  edit.TextEnd = FEditText.size();
  FEdits.push_back(edit);
  return true;
}

void TSmartPDFWriter::WriteText(std::string_view value, size_t from, size_t to) {
  // Most text holds no '%' at all, and then no comment.
  if (!DropComments || value.substr(from, to - from).find('%') == std::string_view::npos) {
    Stream.Write(value.data() + from, to - from);
    return;
  }
  size_t at = from;
  pdfsyntax::ForEachLexicalPart(value, from, to, [&](const pdfsyntax::TLexicalPart& part) {
    if (part.Kind != pdfsyntax::TLexicalPart::TKind::Comment) return;
    Stream.Write(value.data() + at, part.Start - at);
    at = part.End;
  });
  Stream.Write(value.data() + at, to - at);
}

void TSmartPDFWriter::AppendCopiedValue(std::string& out, const TSmartPDFObjectText& object, bool stringsChanged) {
  const std::string_view value = std::string_view(object.Text).substr(object.ValueStart);
  size_t at = object.Spans.Start;
  if (stringsChanged) {
    for (const TPDFTextSpans::TSpan& span : object.Spans.Strings) {
      out.append(value.data() + at, span.Start - at);
      span.Value->AppendText(out);
      at = span.End;
    }
  }
  out.append(value.data() + at, object.Spans.End - at);
}

bool TSmartPDFWriter::WriteCopiedObject(int32_t objNum, int32_t genNum, TSmartPDFObjectText& object,
                                        bool stringsChanged) {
  const std::string_view value = std::string_view(object.Text).substr(object.ValueStart);
  FEdits.clear();
  FEditText.clear();
  if (object.IsStream && !AddLengthEdit(object)) {
    // The dictionary printed anew, with the /Length of its data.
    auto* dictionary = As<TPDFDictionary>(object.Value);
    dictionary->SetValue("Length", dictionary->Owner->NewNumeric(static_cast<double>(object.DataLength())));
    BeginObject(objNum, genNum);
    FEditText.clear();
    dictionary->AppendText(FEditText);
    Stream.Write(FEditText);
  } else {
    // The text is written as it stands, each changed string and a /Length replaced in their
    // places as they come (strings inside that /Length go with it), without gathering them.
    const bool lengthEdit = !FEdits.empty();
    const size_t lengthStart = lengthEdit ? FEdits.front().Start : 0;
    const size_t lengthEnd = lengthEdit ? FEdits.front().End : 0;
    bool lengthWritten = !lengthEdit;
    BeginObject(objNum, genNum);
    size_t at = object.Spans.Start;
    auto writeLength = [&]() {
      WriteText(value, at, lengthStart);
      Stream.Write(FEditText.data() + FEdits.front().TextStart, FEdits.front().TextEnd - FEdits.front().TextStart);
      at = lengthEnd;
      lengthWritten = true;
    };
    if (stringsChanged) {
      for (const TPDFTextSpans::TSpan& span : object.Spans.Strings) {
        if (lengthEdit && span.Start >= lengthStart && span.End <= lengthEnd && lengthEnd > lengthStart) continue;
        if (!lengthWritten && span.Start >= lengthStart) writeLength();
        WriteText(value, at, span.Start);
        FPrinted.clear();
        span.Value->AppendText(FPrinted);
        Stream.Write(FPrinted);
        at = span.End;
      }
    }
    if (!lengthWritten) writeLength();
    WriteText(value, at, object.Spans.End);
  }
  if (!object.IsStream) {
    Stream.Write("\nendobj\n", 8);
    return true;
  }
  Stream.Write("\nstream\n", 8);
  if (object.DataSource) {
    if (!WriteSourceData(object)) return false;
  } else if (object.DataCrypt) {
    // The job takes the text; its reader gets spare memory for the next one, and a job whose
    // output takes memory of its own gets some too.
    auto job = std::make_unique<TDataCryptJob>(object);
    object.Text = Stream.TakeSpare();
    if (!job->InPlace()) job->Spare = Stream.TakeSpare();
    job->AtOnce = job->Quick();
    Stream.WriteMade(std::move(job));
  } else {
    const std::string_view data = object.StreamData();
    Stream.Write(data.data(), data.size());
  }
  Stream.Write("\nendstream\nendobj\n", 18);
  return true;
}

bool TSmartPDFWriter::WriteSourceData(TSmartPDFObjectText& object) {
  // Pieces of whole AES blocks, so that only the last one leaves bytes short of a block.
  const size_t pieceBytes = std::max<size_t>(16, PieceBytes / 16 * 16);
  uint64_t left = object.Data.Length;
  int64_t at = object.DataOffset;
  bool last = false;
  while (!last) {
    const size_t piece = static_cast<size_t>(std::min<uint64_t>(left, pieceBytes));
    FPiece.resize(piece);
    if (object.DataSource->ReadAt(at, FPiece.data(), static_cast<int64_t>(piece)) != static_cast<int64_t>(piece))
      return false;
    at += static_cast<int64_t>(piece);
    left -= piece;
    last = left == 0;
    if (object.DataCrypt && !object.DataCrypt->Crypt(FPiece, last)) return false;
    Stream.Write(FPiece.data(), FPiece.size());
  }
  return true;
}

std::vector<size_t> TSmartPDFWriter::NewestByNumber() const {
  std::vector<size_t> order;
  order.reserve(Numbers.size());
  for (size_t i = 0; i < Numbers.size(); ++i)
    if (Numbers[i] > 0) order.push_back(i);
  KeepLastOfEachNumber(order, [&](size_t i) { return Numbers[i]; });
  return order;
}

void TSmartPDFWriter::RecordFree(int32_t objNum, int32_t nextGeneration) { Freed.emplace_back(objNum, nextGeneration); }

void TSmartPDFWriter::SetAppendedKeys(TPDFDictionary* trailer, int32_t highest) const {
  TPDFStructure* pool = trailer->Owner;
  trailer->SetValue("Prev", pool->NewNumeric(static_cast<double>(Appending->Prev)));
  trailer->SetValue("Size", pool->NewNumeric(std::max(Appending->Size, highest + 1)));
}

void TSmartPDFWriter::WriteAppendedTable(TPDFDictionary* trailer) {
  const int64_t x = Stream.Position();
  // Rows: the newest record of each number, a freed number over a written one.
  struct TRow {
    int32_t Number;
    int64_t Offset;
    int32_t Generation;
    char Kind;
  };
  std::vector<TRow> rows;
  for (const size_t i : NewestByNumber()) rows.push_back({Numbers[i], Positions[i], Generations[i], 'n'});
  for (const auto& [number, generation] : Freed)
    if (number > 0) rows.push_back({number, 0, generation, 'f'});
  KeepLastOfEachNumber(rows, [](const TRow& row) { return row.Number; });
  TXRefTableText table(SinkOut());
  for (size_t k = 0; k < rows.size();) {
    size_t end = k + 1;
    while (end < rows.size() && rows[end].Number == rows[end - 1].Number + 1) ++end;
    table.Subsection(rows[k].Number, static_cast<int64_t>(end - k));
    for (; k < end; ++k)
      table.Row(std::clamp<int64_t>(rows[k].Offset, 0, 9999999999), std::clamp(rows[k].Generation, 0, 65535), rows[k].Kind);
  }
  table.Finish();
  SetAppendedKeys(trailer, rows.empty() ? 0 : rows.back().Number);
  Stream.Write(TrailerTailText(trailer, x));
}

void TSmartPDFWriter::WriteXRefAndTrailer(TPDFDictionary* trailer, int64_t base) {
  if (Appending && trailer) return WriteAppendedTable(trailer);
  const int64_t x = Stream.Position() + base;
  const std::vector<size_t> order = NewestByNumber();
  TXRefTableText table(SinkOut());
  // One subsection per run of consecutive numbers; the first run starts at 0, which is free.
  for (size_t k = 0, run = 0; run == 0 || k < order.size(); ++run) {
    const int64_t first = run == 0 ? 0 : Numbers[order[k]];
    int64_t next = run == 0 ? 1 : first;
    size_t end = k;
    for (; end < order.size() && Numbers[order[end]] == next; ++end) ++next;
    table.Subsection(first, next - first);
    if (run == 0) table.Row(0, 65535, 'f');
    for (; k < end; ++k) table.Row(Positions[order[k]] + base, Generations[order[k]], 'n');
  }
  table.Finish();
  Stream.Write(TrailerTailText(trailer, x));
}

void TSmartPDFWriter::RecordCompressed(int32_t objNum, int32_t streamNum, int32_t index) {
  Compressed.push_back({objNum, streamNum, index});
}

void TSmartPDFWriter::WriteXRefStream(TPDFDictionary* trailer, int32_t objNum) {
  const int64_t position = Stream.Position();
  Numbers.push_back(objNum);
  Generations.push_back(0);
  Positions.push_back(position);
  // The newest record of a number counts, a plain one over a member.
  struct TRow {
    int32_t Number;
    uint8_t Type;
    uint64_t Second, Third;
  };
  std::vector<TRow> rows;
  rows.reserve(Compressed.size() + Numbers.size());
  for (const TCompressed& c : Compressed)
    if (c.Number > 0)
      rows.push_back({c.Number, 2, static_cast<uint64_t>(std::max(0, c.Stream)), static_cast<uint64_t>(std::max(0, c.Index))});
  for (size_t i = 0; i < Numbers.size(); ++i)
    if (Numbers[i] > 0)
      rows.push_back({Numbers[i], 1, static_cast<uint64_t>(std::max<int64_t>(0, Positions[i])),
                      static_cast<uint64_t>(std::max(0, Generations[i]))});
  for (const auto& [number, generation] : Freed)
    if (number > 0) rows.push_back({number, 0, 0, static_cast<uint64_t>(std::max(0, generation))});
  KeepLastOfEachNumber(rows, [](const TRow& row) { return row.Number; });
  std::vector<int32_t> numbers;
  uint64_t maxSecond = 0, maxThird = 65535;
  for (const TRow& row : rows) {
    numbers.push_back(row.Number);
    maxSecond = std::max(maxSecond, row.Second);
    maxThird = std::max(maxThird, row.Third);
  }
  const int32_t maxNumber = numbers.empty() ? 0 : numbers.back();
  std::vector<std::pair<int32_t, int32_t>> subsections;
  if (Appending) {
    // Only the numbers written or freed: a number between them is the earlier sections'.
    for (size_t k = 0; k < numbers.size();) {
      size_t end = k + 1;
      while (end < numbers.size() && numbers[end] == numbers[end - 1] + 1) ++end;
      subsections.emplace_back(numbers[k], static_cast<int32_t>(end - k));
      k = end;
    }
  } else {
    subsections = XRefSubsections(numbers);
  }
  size_t rowCount = 0;
  for (const auto& [first, count] : subsections) rowCount += static_cast<size_t>(count);
  const int second = FieldWidth(maxSecond), third = FieldWidth(maxThird);
  const size_t columns = static_cast<size_t>(1 + second + third), stride = columns + 1;
  // One row per listed number, each after a PNG tag byte; numbers without a record stay free
  // (all zero but for number 0's 65535).
  std::string table(rowCount * stride, '\0');
  size_t filled = 0;
  auto next = rows.begin();
  for (const auto& [first, count] : subsections) {
    for (int64_t n = first; n < int64_t{first} + count; ++n, ++filled) {
      char* row = table.data() + filled * stride + 1;
      if (next != rows.end() && next->Number == n) {
        row[0] = static_cast<char>(next->Type);
        PutBigEndian(row + 1, next->Second, second);
        PutBigEndian(row + 1 + second, next->Third, third);
        ++next;
      } else if (n == 0) {
        PutBigEndian(row + 1 + second, 65535, third);
      }
    }
  }
  // Each row as its difference from the row above (PNG "Up", tag 2), from the bottom up:
  // neighbouring offsets share their high bytes, so the table compresses to little.
  for (size_t r = rowCount; r-- > 0;) {
    char* row = table.data() + r * stride;
    row[0] = 2;
    if (r == 0) break;
    const char* above = row - stride;
    for (size_t k = 1; k <= columns; ++k) row[k] = static_cast<char>(row[k] - above[k]);
  }
  const std::string data = CompressFlate(table);
  TPDFStructure* pool = trailer->Owner;
  for (const char* key : {"Index", "Prev", "XRefStm", "DecodeParms", "DL"}) trailer->Remove(key);
  TPDFDictionary* parameters = pool->NewDictionary();
  parameters->SetValue("Columns", pool->NewNumeric(static_cast<double>(columns)));
  parameters->SetValue("Predictor", pool->NewNumeric(12));
  trailer->SetValue("Type", pool->NewName("XRef"));
  trailer->SetValue("Size", pool->NewNumeric(maxNumber + 1));
  if (Appending) SetAppendedKeys(trailer, maxNumber);
  trailer->SetValue("W", pool->NewIntegerArray({1, second, third}));
  if (subsections.size() > 1 || (Appending && !subsections.empty())) {
    std::vector<int32_t> index;
    for (const auto& [first, count] : subsections) index.insert(index.end(), {first, count});
    trailer->SetValue("Index", pool->NewIntegerArray(index));
  }
  trailer->SetValue("Filter", pool->NewName("FlateDecode"));
  trailer->SetValue("DecodeParms", parameters);
  trailer->SetValue("Length", pool->NewNumeric(static_cast<double>(data.size())));
  std::string head = std::to_string(objNum) + " 0 obj\n";
  trailer->AppendText(head);
  head += "stream\n";
  Stream.Write(head);
  Stream.Write(data);
  Stream.Write("\nendstream\nendobj\nstartxref\n" + std::to_string(position) + "\n%%EOF\n");
}
