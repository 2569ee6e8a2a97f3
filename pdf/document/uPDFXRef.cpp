/*
 * Resolves the chain of cross-reference sections by offset. ReadSection resets the per-read state
 * and hands off to ReadChain, which follows /Prev links in a loop. ReadOne locates the section
 * near each offset and sends it to the table or stream reader. Both readers pass their entries
 * through Report, which enforces MaxEntries. A classic table also starts a nested chain at its
 * /XRefStm before its own /Prev is followed, and a malformed table sets FAborted, which stops
 * every level of the read.
 */
#include "pdf/document/uPDFXRef.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "pdf/document/uPDFDocNumbers.h"
#include "pdf/filters/uPDFXRefStream.h"
#include "pdf/syntax/uPDFFileParts.h"
#include "pdf/syntax/uPDFObjectText.h"
#include "pdf/syntax/uPDFStructure.h"

using pdfdoc::NumberOr;

int64_t TPDFXRefReader::FindStartXRef() const {
  const int64_t size = Stream.Size();
  // Clamped at 0, so a file shorter than kFileTailBytes is read whole; a 300-byte file is read
  // from 0 for 300 bytes.
  const int64_t tailStart = std::max<int64_t>(0, size - kFileTailBytes);
  std::string tailBuffer;
  return ReadStartXRef(ReadAt(tailStart, size - tailStart, tailBuffer), RejectCutRevision);
}

std::vector<int64_t> TPDFXRefReader::SectionOffsets() const {
  std::vector<int64_t> offsets;
  offsets.reserve(FVisited.size());
  for (const auto& [offset, ok] : FVisited) offsets.push_back(offset);
  std::sort(offsets.begin(), offsets.end());
  return offsets;
}

bool TPDFXRefReader::ReadSection(int64_t offset) {
  // Cleared on every call, so SectionOffsets and the MaxEntries count cover only this read.
  FVisited.clear();
  FAborted = false;
  FReported = 0;
  return ReadChain(offset, 0);
}

bool TPDFXRefReader::ReadChain(int64_t offset, int depth) {
  for (;;) {
    if (FAborted) return false;
    auto seen = FVisited.find(offset);
    if (seen != FVisited.end()) return seen->second;
    // The offset is marked read (true) before its section is parsed, so a link that loops back to
    // it during the read stops at once.
    FVisited.emplace(offset, true);
    TStep step = ReadOne(offset, depth);
    if (FAborted) return false;
    if (!step.Ok) {
      FVisited[offset] = false;
      return false;
    }
    if (!step.HasNext) return true;
    offset = step.Next;
  }
}

TPDFXRefReader::TStep TPDFXRefReader::ReadOne(int64_t offset, int depth) {
  const TXRefSectionStart section = FindXRefSection(Reader(), offset, {.Before = 10, .StreamByObjectHead = true});
  if (section.Kind == TXRefSectionKind::Stream) return ReadXRefStream(section.Position);
  if (section.Kind == TXRefSectionKind::Table) return ReadTable(section.Position, depth);
  // A section of neither kind gives Ok false, which fails the chain at this offset.
  return {};
}

TFileRangeReader TPDFXRefReader::Reader() const {
  return [this](int64_t position, int64_t count, std::string& buffer) { return ReadAt(position, count, buffer); };
}

bool TPDFXRefReader::Report(int64_t objNum, int64_t field2, int64_t field3, char kind) {
  if (FReported >= MaxEntries) return false;
  ++FReported;
  if (OnEntry) OnEntry(static_cast<int32_t>(objNum), field2, field3, kind);
  // Returns false on the entry that reaches the cap: with MaxEntries 3, the third entry is passed
  // on and returns false, and a fourth is never passed.
  return FReported < MaxEntries;
}

TPDFXRefReader::TStep TPDFXRefReader::ReadTable(int64_t position, int depth) {
  TXRefTableEvents events;
  events.OnEntry = [this](int64_t objNum, const TXRefClassicEntry& entry) {
    return Report(objNum, entry.Offset, entry.Generation, entry.Kind);
  };
  if (!ReadXRefTable(Reader(), position, events)) {
    FAborted = true;
    return {};
  }
  TPDFStructure structure;
  TPDFDictionary* trailer = ReadTrailerDictionary(Reader(), position, structure, TTrailerRule::AfterKeyword);
  if (!trailer) return {};
  if (OnTrailer) OnTrailer(trailer->ToText());

  TPDFObject* xrefStm = trailer->GetValue("XRefStm");
  // The nested chain's result is not used; only FAborted from it ends this read.
  if (As<TPDFNumeric>(xrefStm) && depth < kMaxNesting) ReadChain(NumberOr(xrefStm, 0), depth + 1);
  TPDFObject* prev = trailer->GetValue("Prev");
  if (!As<TPDFNumeric>(prev)) return {true, false, 0};
  return {true, true, NumberOr(prev, 0)};
}

TPDFXRefReader::TStep TPDFXRefReader::ReadXRefStream(int64_t position) {
  TPDFStructure structure;
  TXRefStreamEvents events;
  events.OnEntry = [this](int64_t objNum, char kind, int64_t field2, int64_t field3) {
    return Report(objNum, field2, field3, kind);
  };
  TPDFDictionary* dict = ::ReadXRefStream(Reader(), position, structure, Budget, {}, events);
  if (!dict) return {};
  if (OnTrailer) OnTrailer(dict->ToText());
  const int64_t prev = NumberOr(dict->GetValue("Prev"), 0);
  // A /Prev of 0, negative or missing ends the chain here.
  if (prev > 0) return {true, true, prev};
  return {true, false, 0};
}
