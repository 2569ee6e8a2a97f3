// TSmartPDFReader, after opening: object text and fetches (from the file and from object
// streams), trailer look-ups and the trailer of a copy.
#include <algorithm>
#include <cstdio>
#include <string_view>

#include "pdf/platform/uPlatform.h"
#include "pdf/security/uPDFCipher.h"
#include "pdf/security/uPDFDigest.h"
#include "pdf/smartaccess/uPDFSmartAccess.h"
#include "pdf/smartaccess/uPDFSmartAccessText.h"
#include "pdf/syntax/uPDFLexer.h"
#include "pdf/syntax/uPDFNesting.h"

namespace {

// Reads of up to this many bytes are served from the read-ahead window, which holds this
// many bytes more.
constexpr int64_t kWindowedRead = 16 * 1024;
constexpr int64_t kWindowSize = 64 * 1024;
// The bytes at an object's offset that must hold its head "n g obj".
constexpr int64_t kHeadBytes = 64;
// The bytes read first of a large stream object, which must hold its dictionary.
constexpr int64_t kHeadProbe = 64 * 1024;

}  // namespace

bool TSmartPDFReader::ObjectRange(int32_t objNum, int64_t& start, int64_t& length) const {
  const TSmartPDFObjectEntry* entry = objNum >= 1 ? Objects.Find(objNum) : nullptr;
  if (!entry || entry->Kind != 'n') return false;
  start = entry->Location;
  if (start < 0 || start >= FSize) return false;
  // The object runs up to the next offset that bounds objects, or to the end of the file;
  // the whole range is read, however long.
  int64_t next = Offsets.NextAbove(start);
  length = next - 1 > start ? next - start : FSize - start;
  return true;
}

bool TSmartPDFReader::HeadAt(int64_t start, int32_t objNum) {
  ReadRange(start, kHeadBytes, FHead);
  return ObjectValueStart(FHead, objNum, GetGeneration(objNum)) != std::string::npos;
}

std::string TSmartPDFReader::ReadRange(int64_t start, int64_t length) {
  std::string bytes;
  ReadRange(start, length, bytes);
  return bytes;
}

void TSmartPDFReader::ReadRange(int64_t start, int64_t length, std::string& bytes) {
  bytes.clear();
  length = std::min(length, FSize - start);
  if (start < 0 || length <= 0) return;
  if (length > kWindowedRead) {
    if (FSpare.capacity() > bytes.capacity()) std::swap(bytes, FSpare);
    bytes.resize(static_cast<size_t>(length));
    bytes.resize(static_cast<size_t>(std::max<int64_t>(0, Stream.ReadAt(start, bytes.data(), length))));
    return;
  }
  const int64_t windowEnd = FWindowStart + static_cast<int64_t>(FWindow.size());
  const bool inWindow = start >= FWindowStart && start + length <= windowEnd;
  // Reads ahead only for a run of fetches in file order (each one starting where the one
  // before ended, or a little after it); a scattered fetch reads just its own range.
  const bool inOrder = start >= FLastReadEnd && start - FLastReadEnd <= kWindowedRead;
  FLastReadEnd = start + length;
  if (!inWindow) {
    if (!inOrder) {
      bytes.resize(static_cast<size_t>(length));
      bytes.resize(static_cast<size_t>(std::max<int64_t>(0, Stream.ReadAt(start, bytes.data(), length))));
      return;
    }
    FWindowStart = start;
    FWindow.resize(static_cast<size_t>(std::min(kWindowedRead + kWindowSize, FSize - start)));
    FWindow.resize(static_cast<size_t>(std::max<int64_t>(
        0, Stream.ReadAt(start, FWindow.data(), static_cast<int64_t>(FWindow.size())))));
  }
  const int64_t offset = start - FWindowStart;
  const int64_t available = std::min<int64_t>(length, static_cast<int64_t>(FWindow.size()) - offset);
  if (available > 0) bytes.assign(FWindow, static_cast<size_t>(offset), static_cast<size_t>(available));
}

void TSmartPDFReader::RecycleBuffer(std::string&& bytes) {
  if (bytes.capacity() > FSpare.capacity()) FSpare = std::move(bytes);
}

std::string TSmartPDFReader::GetObjectText(int32_t objNum) {
  const TSmartPDFObjectEntry* found = objNum >= 1 ? Objects.Find(objNum) : nullptr;
  if (!found) return {};
  const TSmartPDFObjectEntry entry = *found;
  if (entry.Kind == 'c') {
    std::string text;
    ObjectStreamText(objNum, entry, text);
    return text;
  }
  int64_t start = 0, length = 0;
  if (!ObjectRange(objNum, start, length) || !HeadAt(start, objNum)) return {};
  std::string text = ReadRange(start, length);
  size_t value = ObjectValueStart(text, objNum, entry.Generation);
  if (value == std::string::npos) return {};
  text.erase(0, value);
  return text;
}

bool TSmartPDFReader::ReadObject(int32_t objNum, TPDFStructure* pool, TSmartPDFObjectText& object,
                                 bool leaveLargeData) {
  object.Value = nullptr;
  object.IsStream = false;
  object.ValueStart = 0;
  object.DataReplaced = false;
  object.DataSource = nullptr;
  object.DataCrypt.reset();
  object.AsText = false;
  if (FFetchDepth >= kMaxFetchDepth) return false;
  pdfsyntax::TDepthLevel depth(FFetchDepth);
  bool fromRange = false;
  if (const TSmartPDFObjectEntry* entry = Objects.Find(objNum); entry && entry->Kind == 'c') {
    // Into the text's own buffer, which a caller reading many members reuses.
    ObjectStreamText(objNum, *entry, object.Text);
  } else {
    int64_t start = 0, length = 0;
    const bool listed = ObjectRange(objNum, start, length) && HeadAt(start, objNum);
    if (listed && leaveLargeData && length > static_cast<int64_t>(StreamPieceBytes) && length > kHeadProbe &&
        ReadLargeStreamHead(objNum, start, length, pool ? pool : Pool.get(), object))
      return true;
    if (listed) {
      object.Value = nullptr;
      object.IsStream = false;
      ReadRange(start, length, object.Text);
      object.ValueStart = ObjectValueStart(object.Text, objNum, GetGeneration(objNum));
      // Reached only past other bytes: the range may cut the object short, so it is read
      // where the scan of the file found it, or else from the range as it is.
      fromRange = true;
      if (object.ValueStart != std::string::npos && !HeadStartsText(object.Text) && ReadFoundObject(objNum, object))
        fromRange = false;
    }
    if (!listed || object.ValueStart == std::string::npos) {
      fromRange = false;
      if (!ReadFoundObject(objNum, object)) return false;
    }
  }
  const std::string& text = object.Text;
  if (text.size() <= object.ValueStart) return false;
  TPDFStructure* target = pool ? pool : Pool.get();
  object.Value = target->Parse(text.data() + object.ValueStart, text.size() - object.ValueStart, object.Spans);
  if (!object.Value) return false;
  // A value left open with no "endobj" after it was cut short by the end of its range (an
  // offset after it that is wrong, such as a section start the file gives wrongly): it is read
  // again where the scan of the file found the object.
  if (fromRange && !object.Spans.Closed &&
      text.find("endobj", object.ValueStart + object.Spans.End) == std::string::npos &&
      ReadFoundObject(objNum, object)) {
    object.Value = target->Parse(text.data() + object.ValueStart, text.size() - object.ValueStart, object.Spans);
    if (!object.Value) return false;
  }
  TPDFDictionary* dictionary = As<TPDFDictionary>(object.Value);
  const size_t end = object.ValueStart + object.Spans.End;
  if (dictionary && StreamKeywordFollows(text, end))
    object.IsStream = FindStreamData(text, end, StreamLength(dictionary), object.Data);
  return true;
}

bool TSmartPDFReader::CompleteObjectText(int32_t objNum, TSmartPDFObjectText& object, TPDFStructure* pool) {
  object.AsText = false;
  // A value that closed itself read all it holds; text after it is none of it.
  if (!object.Value || object.IsStream || object.Spans.Closed || object.ValueStart > object.Text.size()) return true;
  const std::string_view value = std::string_view(object.Text).substr(object.ValueStart);
  const size_t parsedEnd = object.Spans.End;
  const size_t next = pdfchars::SkipWhiteAndComments(value, parsedEnd);
  auto startsWith = [&](std::string_view word) { return value.substr(next, word.size()) == word; };
  if (next >= value.size() || startsWith("endobj") || startsWith("stream")) return true;
  const TSmartPDFObjectEntry* entry = Objects.Find(objNum);
  const bool member = entry && entry->Kind == 'c';
  const pdfsyntax::TObjectKeyword keyword = pdfsyntax::FindObjectKeyword(value, parsedEnd);
  if (keyword.At == std::string_view::npos && !member) return false;
  size_t end = keyword.At == std::string_view::npos ? value.size() : keyword.At;
  while (end > parsedEnd && pdfchars::IsWhite(value[end - 1])) --end;
  bool sound = true;
  pdfsyntax::ForEachLexicalPart(value, parsedEnd, end, [&](const pdfsyntax::TLexicalPart& part) {
    if (part.Kind == pdfsyntax::TLexicalPart::TKind::Comment) return;
    TPDFObject* string = part.Closed ? pool->Parse(value.data() + part.Start, part.End - part.Start) : nullptr;
    if (!As<TPDFString>(string)) {
      sound = false;
      return;
    }
    object.Spans.Strings.push_back({part.Start, part.End, string});
  });
  if (!sound) return false;
  object.Spans.End = end;
  object.AsText = true;
  if (keyword.Stream) {
    auto* dictionary = As<TPDFDictionary>(object.Value);
    if (!dictionary) return false;
    object.IsStream = FindStreamData(object.Text, object.ValueStart + end, StreamLength(dictionary), object.Data);
    if (!object.IsStream) return false;
  }
  return true;
}

bool TSmartPDFReader::ReadLargeStreamHead(int32_t objNum, int64_t start, int64_t length, TPDFStructure* pool,
                                          TSmartPDFObjectText& object) {
  object.Text = ReadRange(start, kHeadProbe);
  const std::string& text = object.Text;
  object.ValueStart = ObjectValueStart(text, objNum, GetGeneration(objNum));
  if (object.ValueStart == std::string::npos) return false;
  object.Value = pool->Parse(text.data() + object.ValueStart, text.size() - object.ValueStart, object.Spans);
  TPDFDictionary* dictionary = As<TPDFDictionary>(object.Value);
  const size_t end = object.ValueStart + object.Spans.End;
  TPDFStreamBounds bounds;
  // The dictionary, the keyword and its line end must lie well inside the bytes read, so
  // that nothing cut off at their end could have read otherwise.
  if (!dictionary || !StreamKeywordFollows(text, end) || !FindStreamData(text, end, -1, bounds) ||
      bounds.Start + 2 > text.size())
    return false;
  const int64_t declared = StreamLength(dictionary);
  const int64_t dataStart = start + static_cast<int64_t>(bounds.Start);
  const int64_t available = length - static_cast<int64_t>(bounds.Start);
  if (declared < 0 || declared > available) return false;
  // "endstream" where the length says, white space and comments skipped (as FindStreamData
  // looks at the whole object).
  const std::string after =
      Stream.Read(dataStart + declared, std::min<int64_t>(available - declared, kHeadProbe));
  const size_t keyword = pdfchars::SkipWhiteAndComments(after, 0);
  if (std::string_view(after).substr(keyword, 9) != "endstream") return false;
  object.Text.resize(bounds.Start);
  object.IsStream = true;
  object.Data.Start = bounds.Start;
  object.Data.Length = static_cast<size_t>(declared);
  object.Data.LengthAgreed = true;
  object.DataSource = &Stream;
  object.DataOffset = dataStart;
  return true;
}

// An object in use whose entry does not lead to it, read where the scan of the file found
// its newest head (with the entry's generation).
bool TSmartPDFReader::ReadFoundObject(int32_t objNum, TSmartPDFObjectText& object) {
  const TSmartPDFObjectEntry* entry = objNum >= 1 ? Objects.Find(objNum) : nullptr;
  if (!FAllowRepair || !entry || entry->Kind != 'n') return false;
  const int32_t generation = entry->Generation;
  const TPDFFileScan::TObjectAt* found = Scan().Find(objNum);
  if (!found || found->Gen != generation) return false;
  const int64_t end = Scan().NextObjectAfter(found->Offset);
  // The object's text as the caller had it stays when this fails.
  std::string text = Stream.Read(found->Offset, end - found->Offset);
  const size_t valueStart = ObjectValueStart(text, objNum, generation);
  if (valueStart == std::string::npos) return false;
  object.Text = std::move(text);
  object.ValueStart = valueStart;
  Repaired = true;
  Warn("objects are not where the cross-reference data says; they were found by a scan of the file");
  return true;
}

TPDFObject* TSmartPDFReader::FetchObject(int32_t objNum, TPDFStructure* pool) {
  TSmartPDFObjectText object;
  if (!ReadObject(objNum, pool, object)) return nullptr;
  if (!object.IsStream) return object.Value;
  // The data are cut out of the text's own buffer in place rather than copied.
  TPDFStructure* target = pool ? pool : Pool.get();
  TPDFStream* stream = target->NewStream(std::string());
  std::string& text = object.Text;
  text.resize(object.Data.Start + object.Data.Length);
  text.erase(0, object.Data.Start);
  stream->Data = std::move(text);
  stream->SetDictionary(As<TPDFDictionary>(object.Value));
  return stream;
}

int64_t TSmartPDFReader::StreamLength(TPDFDictionary* dictionary) {
  TPDFObject* value = dictionary->GetValue("Length");
  // A /Length kept in an object of its own is read into a scratch pool, so long runs of
  // fetches leave nothing behind in Pool.
  TPDFStructure scratch;
  if (const TPDFIndRef* ref = As<TPDFIndRef>(value)) value = FetchObject(ref->ObjNum, &scratch);
  const TPDFNumeric* number = As<TPDFNumeric>(value);
  if (!number || !(number->Value >= 0)) return -1;
  if (number->Value < 2147483647.0) return number->AsInteger();
  return static_cast<int64_t>(std::min(number->Value, 9007199254740992.0));
}

TPDFObject* TSmartPDFReader::Resolve(TPDFObject* value, TPDFStructure* pool) {
  if (const TPDFIndRef* ref = As<TPDFIndRef>(value)) return FetchObject(ref->ObjNum, pool);
  return value;
}

int32_t TSmartPDFReader::GetGeneration(int32_t objNum) const {
  const TSmartPDFObjectEntry* entry = objNum >= 1 ? Objects.Find(objNum) : nullptr;
  return entry ? entry->Generation : 0;
}

bool TSmartPDFReader::IsCompressed(int32_t objNum) const {
  const TSmartPDFObjectEntry* entry = objNum >= 1 ? Objects.Find(objNum) : nullptr;
  return entry && entry->Kind == 'c';
}

TSmartPDFReader::TObjStmCache::TEntry* TSmartPDFReader::LoadObjectStream(int32_t streamNum) {
  if (TObjStmCache::TEntry* cached = FObjStms.Find(streamNum)) return cached;
  // An object stream that (through other object streams) holds itself is never loaded.
  if (!FObjStmLoading.insert(streamNum).second) return nullptr;
  TObjStmPool loaded;
  loaded.Pool = std::make_unique<TPDFStructure>();
  TPDFStream* stream = As<TPDFStream>(FetchObject(streamNum, loaded.Pool.get()));
  FObjStmLoading.erase(streamNum);
  std::unique_ptr<TPDFObjectStreamMembers> members;
  if (stream && stream->Dictionary->GetTypeName() == "ObjStm") {
    if (HasEncryptEntry && OnObjectStreamLoaded) OnObjectStreamLoaded(streamNum, stream);
    loaded.Stream = stream;
    members = std::make_unique<TPDFObjectStreamMembers>(*stream, &FBudget);
  } else {
    loaded.Pool.reset();
  }
  return &FObjStms.Add(streamNum, std::move(loaded), std::move(members));
}

void TSmartPDFReader::ObjectStreamText(int32_t objNum, const TSmartPDFObjectEntry& entry, std::string& text) {
  text.clear();
  if (entry.Location < 1 || entry.Location > kMaxObjectNumber) return;
  const int32_t streamNum = static_cast<int32_t>(entry.Location);
  if (TObjStmCache::TEntry* stream = LoadObjectStream(streamNum))
    FObjStms.MemberText(*stream, entry.Generation, objNum, streamNum, text);
}

void TSmartPDFReader::DropObjectStream(int32_t streamNum) { FObjStms.Drop(streamNum); }

bool TSmartPDFReader::ObjectStreamNumbers(int32_t streamNum, int64_t count, std::vector<int32_t>& numbers) {
  numbers.clear();
  if (streamNum < 1 || streamNum > kMaxObjectNumber) return false;
  TObjStmCache::TEntry* stream = LoadObjectStream(streamNum);
  return stream && FObjStms.Numbers(*stream, count, streamNum, numbers);
}

void TSmartPDFReader::ClearObjectStreamCache() { FObjStms.Clear(); }

// Trailer is Trailers.front(), so walking Trailers looks at it first.
TPDFDictionary* TSmartPDFReader::TrailerDictionary(const std::string& key) {
  for (TPDFDictionary* trailer : Trailers) {
    if (TPDFObject* value = Resolve(trailer->GetValue(key), Pool.get())) return As<TPDFDictionary>(value);
  }
  return nullptr;
}

TPDFIndRef* TSmartPDFReader::TrailerReference(const std::string& key) {
  for (TPDFDictionary* trailer : Trailers) {
    if (trailer->IndexOf(key) >= 0) return As<TPDFIndRef>(trailer->GetValue(key));
  }
  return nullptr;
}

std::string TSmartPDFReader::NewIdentifier() const {
  // Sixteen bytes from the random source, as readers expect an identifier: one made of the
  // clock could be guessed, and two files made in the same millisecond would share it.
  return RandomBytes(kNewIdentifierBytes);
}

TPDFDictionary* TSmartPDFReader::CopyTrailer(TPDFStructure& pool, std::string& fileID) {
  fileID.clear();
  if (!Trailer) return nullptr;
  TPDFDictionary* copy = As<TPDFDictionary>(pool.Parse(Trailer->ToText()));
  if (!copy) return nullptr;
  copy->Remove("Size");
  copy->SetValue("Size", pool.NewNumeric(static_cast<double>(MaxObjectNumber() + 1)));
  for (const char* key : {"Info", "Root"}) {
    if (copy->IndexOf(key) >= 0) continue;
    if (TPDFIndRef* older = TrailerReference(key)) copy->SetValue(key, pool.Parse(older->ToText()));
  }
  const std::string identifier = NewIdentifier();
  if (copy->IndexOf("ID") < 0) {
    TPDFString* id = pool.NewString(identifier, 1);
    copy->SetValue("ID", pool.NewArrayOf({id, id}));
    fileID = identifier;
  } else if (TPDFArray* ids = As<TPDFArray>(Resolve(Trailer->GetValue("ID"), Pool.get()))) {
    // An /ID kept in an object of its own is written into the trailer, so that the identifier
    // a new encryption is keyed with is the one readers find.
    TPDFArray* own = As<TPDFArray>(pool.Parse(ids->ToText()));
    if (own) copy->SetValue("ID", own);
    if (TPDFString* first = own && own->Count() >= 1 ? As<TPDFString>(own->GetItem(0)) : nullptr) fileID = first->Value;
    if (TPDFString* second = own && own->Count() >= 2 ? As<TPDFString>(own->GetItem(1)) : nullptr) {
      second->Value = identifier;
      second->IsHex = 1;
    }
  }
  copy->Remove("Prev");
  return copy;
}
