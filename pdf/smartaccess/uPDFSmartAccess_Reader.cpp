// TSmartPDFReader, opening: header check, end-of-file search and the chain of
// cross-reference sections (classic tables, cross-reference streams, /XRefStm of hybrid files).
#include <algorithm>
#include <atomic>

#include "pdf/filters/uPDFObjectStream.h"
#include "pdf/smartaccess/uPDFSmartAccess.h"
#include "pdf/smartaccess/uPDFSmartAccessText.h"
#include "pdf/syntax/uPDFFileParts.h"

using pdfchars::DigitsValue;
using pdfchars::IsDigit;
using pdfchars::IsWhite;
using smartaccess::OffsetValue;

namespace {

constexpr int64_t kSectionWindowBefore = 20;
constexpr int64_t kSectionWindow = 40;
constexpr int64_t kTrailerBytes = 2048;
constexpr int64_t kXRefDictBytes = 1024;
// A cross-reference stream dictionary that does not reach its "stream" keyword within
// kXRefDictBytes (a long /Index, say) is read again with this many bytes.
constexpr int64_t kXRefDictBytesLong = 1 << 20;

std::atomic<uint32_t> gReaderInstances{0};

}  // namespace

TSmartPDFReader::TSmartPDFReader(const platform::TByteSource& stream, bool allowRepair)
    : Stream(stream), Pool(std::make_unique<TPDFStructure>()), FAllowRepair(allowRepair),
      FInstance(++gReaderInstances), FSize(stream.Size()), FBudget(stream.Size()) {
  if (!CheckHeader()) {
    Warn("no PDF header");
    Status = kNoHeader;
    return;
  }
  const bool chain = ReadChain() && !Trailers.empty();
  if (chain) {
    Trailer = Trailers.front();
    HasEncryptEntry = Trailer->IndexOf("Encrypt") >= 0;
    if (!FAllowRepair || RootReadable()) return;
  }
  if (!FAllowRepair) Warn("the cross-reference data cannot be read");
  if (!FAllowRepair || !Recover(chain ? "the cross-reference data does not lead to the document catalog"
                                      : "the cross-reference data cannot be read")) {
    Trailer = nullptr;
    Status = kNoXRef;
  }
}

void TSmartPDFReader::Warn(const std::string& warning) {
  if (std::find(Warnings.begin(), Warnings.end(), warning) == Warnings.end()) Warnings.push_back(warning);
}

const TPDFFileScan& TSmartPDFReader::Scan() {
  if (!FScan) FScan = std::make_unique<TPDFFileScan>(Stream);
  return *FScan;
}

bool TSmartPDFReader::RootReadable() {
  const TPDFIndRef* root = TrailerReference("Root");
  if (!root) return false;
  if (HasEncryptEntry && IsCompressed(root->ObjNum)) return true;
  TPDFStructure scratch;
  const bool saved = FAllowRepair;
  FAllowRepair = false;  // the table itself is judged, without the scan's help
  const bool readable = As<TPDFDictionary>(FetchObject(root->ObjNum, &scratch)) != nullptr;
  FAllowRepair = saved;
  return readable;
}

namespace {

// A dictionary's key taken from the newest of the dictionaries that have it.
TPDFObject* NewestValue(const std::vector<TPDFDictionary*>& dictionaries, const char* key) {
  for (TPDFDictionary* dictionary : dictionaries)
    if (TPDFObject* value = dictionary->GetValue(key)) return value;
  return nullptr;
}

}  // namespace

bool TSmartPDFReader::Recover(const std::string& reason) {
  const TPDFFileScan& scan = Scan();
  if (scan.Objects().empty()) {
    Warn("no objects found");
    return false;
  }
  Objects.Clear();
  Offsets = TSortedNumberList();
  Trailers.clear();
  Trailer = nullptr;
  ClearObjectStreamCache();
  // The last head of a number in the file is its newest definition; entries stored first win.
  const auto& heads = scan.Objects();
  for (auto it = heads.rbegin(); it != heads.rend(); ++it) StoreEntry(it->Num, 'n', it->Offset, it->Gen);
  for (const int64_t offset : scan.Trailers()) Offsets.Add(offset);
  Offsets.Sort();
  // Trailer dictionaries and cross-reference streams, newest first.
  const std::vector<TPDFFileScan::TTrailerSource> sources = scan.TrailerSources();
  std::vector<TPDFDictionary*> found;
  for (const auto& [offset, isStream] : sources) {
    const std::string head = Stream.Read(offset, isStream ? kXRefDictBytes : kSectionWindow);
    const size_t open = head.find("<<");
    if (open == std::string::npos) continue;
    TPDFDictionary* dictionary = isStream ? As<TPDFDictionary>(Pool->Parse(head.data() + open, head.size() - open))
                                          : FindDictionary(offset + 7);
    if (dictionary) found.push_back(dictionary);
  }
  // Object streams of a file that is not encrypted give their members (the data of an
  // encrypted one cannot be read before the key is known); then the cross-reference streams
  // give the entries still missing.
  if (!NewestValue(found, "Encrypt")) {
    for (auto it = heads.rbegin(); it != heads.rend(); ++it) {
      if (it->Kind != TPDFFileScan::kObjectStream) continue;
      const std::string text = Stream.Read(it->Offset, scan.NextObjectAfter(it->Offset) - it->Offset);
      const std::vector<int32_t> members = ObjectStreamMembers(text, it->Num, it->Gen);
      for (size_t index = 0; index < members.size(); ++index)
        StoreEntry(members[index], 'c', it->Num, static_cast<int64_t>(index));
    }
  }
  for (const auto& [offset, isStream] : sources) {
    if (!isStream) continue;
    const std::string head = Stream.Read(offset, kSectionWindow);
    const size_t open = head.find("<<");
    if (open == std::string::npos) continue;
    int64_t prev = 0;
    const size_t before = Trailers.size();
    ReadXRefStream(offset + static_cast<int64_t>(open), &prev);
    Trailers.resize(before);
  }
  Offsets.Sort();
  TPDFDictionary* trailer = Pool->NewDictionary();
  for (const char* key : TPDFFileScan::kTrailerKeys)
    if (TPDFObject* value = NewestValue(found, key)) trailer->SetValue(key, value);
  Trailers.push_back(trailer);
  Trailer = trailer;
  HasEncryptEntry = trailer->IndexOf("Encrypt") >= 0;
  if (!RootReadable()) {
    // No trailer names a catalog that can be read: the newest object that is one serves.
    for (const TPDFFileScan::TObjectAt& catalog : scan.CatalogsNewestFirst()) {
      trailer->SetValue("Root", Pool->NewIndRef(catalog.Num, catalog.Gen));
      if (RootReadable()) break;
    }
  }
  Repaired = true;
  Warn(reason + "; the file was rebuilt from a scan of its objects");
  return true;
}

TSmartPDFReader::~TSmartPDFReader() = default;

bool TSmartPDFReader::CheckHeader() {
  bool displaced = false;
  const bool found = ReadFileHeader([this](int64_t count) { return Stream.Read(0, count); },
                                    {.Repair = FAllowRepair}, Version, displaced);
  if (found && displaced) Warn("the file does not start with its PDF header");
  return found;
}

bool TSmartPDFReader::ReadChain() {
  if (!FindStartXRef()) return false;
  // Each section names the next older one through /Prev (0 when it has none).
  bool ok = true;
  for (int64_t offset = StartXRef; ok && offset > 0;) {
    int64_t prev = 0;
    ok = ReadSection(offset, prev);
    offset = prev;
  }
  Offsets.Sort();
  return ok;
}

bool TSmartPDFReader::FindStartXRef() {
  const int64_t width = std::min(kFileTailBytes, FSize);
  StartXRef = ReadStartXRef(Stream.Read(FSize - width, width), FAllowRepair);
  return StartXRef > 0;
}

bool TSmartPDFReader::ReadSection(int64_t offset, int64_t& prev) {
  // A section already read ends the chain there: a /Prev loop reads every section once.
  if (!FVisitedSections.insert(offset).second) return true;
  if (++FSectionsRead > kMaxSections) return false;
  Offsets.Add(offset);
  int64_t windowStart = std::max<int64_t>(0, offset - kSectionWindowBefore);
  std::string window = Stream.Read(windowStart, kSectionWindow);
  size_t atOffset = static_cast<size_t>(offset - windowStart);
  if (atOffset >= window.size()) return false;

  size_t xref = window.find("xref");
  size_t txref = window.find("txref");
  size_t dict = window.find("<<");
  if (txref != std::string::npos && xref != std::string::npos && txref < xref && dict == std::string::npos)
    xref = window.find("xref", txref + 5);
  // A table keyword right at the offset is a classic table even when the window reaches a
  // "<<" (of an empty table's trailer, or of an object just before the table).
  size_t first = atOffset;
  while (first < window.size() && IsWhite(window[first])) ++first;
  if (window.compare(first, 4, "xref") == 0) return ReadClassicTable(windowStart + first + 4, prev);
  if (xref != std::string::npos && dict == std::string::npos) return ReadClassicTable(windowStart + xref + 4, prev);
  if (dict == std::string::npos) return false;
  // Prefer the dictionary of the object at the offset to one that ends just before it.
  size_t own = window.find("<<", atOffset);
  return ReadXRefStream(windowStart + (own != std::string::npos ? own : dict), &prev);
}

void TSmartPDFReader::GrowObjects(int64_t first, int64_t count) {
  if (first <= kMaxObjectNumber) Objects.Reserve(first, std::min<int64_t>(count, kMaxObjectNumber + int64_t{1} - first));
}

bool TSmartPDFReader::StoreEntry(int64_t objNum, char kind, int64_t location, int64_t generation) {
  if (objNum < 0 || objNum > kMaxObjectNumber) return false;
  if (kind == 'n') Offsets.Add(location);
  TSmartPDFObjectEntry& slot = Objects.Slot(static_cast<int32_t>(objNum));
  // The newest section is read first, so the first entry stored for a number wins; but a
  // hybrid file lists as free in its table (for readers of tables alone) the objects its
  // stream gives, and the stream's entries count for them.
  if (slot.Number == objNum &&
      !(FReadingHybrid && slot.Kind == 'f' && kind != 'f' &&
        std::binary_search(FTableFree.begin(), FTableFree.end(), static_cast<int32_t>(objNum))))
    return false;
  slot.Number = static_cast<int32_t>(objNum);
  slot.Location = location;
  slot.Generation = static_cast<int32_t>(std::clamp<int64_t>(generation, INT32_MIN, INT32_MAX));
  slot.Kind = kind;
  return true;
}

bool TSmartPDFReader::ReadClassicTable(int64_t position, int64_t& prev) {
  FTableFree.clear();
  for (;;) {
    const std::string bytes = Stream.Read(position, kXRefSubsectionHeadBytes);
    if (bytes.find("trailer") != std::string::npos) break;
    TXRefSubsectionHead head;
    if (!ReadXRefSubsectionHead(bytes, head)) return false;
    position += static_cast<int64_t>(head.Length);
    const int64_t first = head.First, count = head.Count;
    if (first < 0 || count <= 0) break;
    // Only entries that are really in the file are read.
    const int64_t available = std::max<int64_t>(0, (FSize - position + 2) / kXRefEntrySize);
    const std::string entries = Stream.Read(position, std::min(count, available) * kXRefEntrySize);
    const int64_t present = std::min(count, WholeXRefEntries(entries.size()));
    GrowObjects(first, present);
    for (int64_t j = 0; j < present; ++j) {
      const TXRefClassicEntry entry =
          ReadXRefClassicEntry(std::string_view(entries).substr(static_cast<size_t>(j * kXRefEntrySize)));
      if (StoreEntry(first + j, entry.Kind, entry.Offset, entry.Generation) && entry.Kind == 'f')
        FTableFree.push_back(static_cast<int32_t>(first + j));
    }
    position += count * kXRefEntrySize;
    if (present < count) break;
  }
  TPDFDictionary* trailer = FindDictionary(position);
  if (!trailer) return false;
  Trailers.push_back(trailer);
  // Hybrid file: the stream's entries come after this table's and before older sections'.
  int64_t hybrid = OffsetValue(trailer->GetValue("XRefStm"));
  if (hybrid > 0 && FVisitedSections.insert(hybrid).second) {
    Offsets.Add(hybrid);
    std::string window = Stream.Read(hybrid, kSectionWindow);
    size_t dict = window.find("<<");
    std::sort(FTableFree.begin(), FTableFree.end());
    FReadingHybrid = true;
    if (dict != std::string::npos) ReadXRefStream(hybrid + static_cast<int64_t>(dict), nullptr);
    FReadingHybrid = false;
  }
  FTableFree.clear();
  if (!As<TPDFNumeric>(trailer->GetValue("Prev"))) return true;
  // A direct /Prev must name a section; 0 or an impossible offset is a damaged chain.
  prev = OffsetValue(trailer->GetValue("Prev"));
  return prev > 0;
}

TPDFDictionary* TSmartPDFReader::FindDictionary(int64_t position) {
  std::string text = Stream.Read(position, kTrailerBytes);
  size_t open = text.find("<<");
  if (open == std::string::npos || text.find(">>") == std::string::npos) return nullptr;
  text.erase(0, open);
  if (!text.empty()) text.pop_back();
  while (!text.empty() && !(text.size() >= 2 && text.compare(text.size() - 2, 2, ">>") == 0)) text.pop_back();
  if (text.size() < 4 || text.compare(0, 2, "<<") != 0) return nullptr;
  return As<TPDFDictionary>(Pool->Parse(text));
}

namespace {

int64_t FieldWidth(const TPDFArray* widths, int32_t index) {
  const TPDFNumeric* number = As<TPDFNumeric>(widths->GetItem(index));
  return number ? number->AsInteger() : 0;
}

// The dictionary at the start of text, parsed into pool; hasData tells whether the "stream"
// keyword follows it, and start where its data begin then.
TPDFDictionary* StreamDictionary(TPDFStructure& pool, const std::string& text, bool& hasData, size_t& start) {
  TPDFTextSpans spans;
  auto* dictionary = As<TPDFDictionary>(pool.Parse(text.data(), text.size(), spans));
  TPDFStreamBounds bounds;
  hasData = dictionary && FindStreamData(text, spans.End, -1, bounds);
  start = bounds.Start;
  return dictionary;
}

}  // namespace

// Without prev: the /XRefStm of a hybrid file, which adds entries only (no trailer, no /Prev).
bool TSmartPDFReader::ReadXRefStream(int64_t dictStart, int64_t* prev) {
  std::string head = Stream.Read(dictStart, kXRefDictBytes);
  size_t dataStart = 0;
  bool hasData = false;
  TPDFDictionary* dict = StreamDictionary(*Pool, head, hasData, dataStart);
  if (!hasData && static_cast<int64_t>(head.size()) == kXRefDictBytes) {
    head = Stream.Read(dictStart, kXRefDictBytesLong);
    dict = StreamDictionary(*Pool, head, hasData, dataStart);
  }
  if (!dict || dict->GetTypeName() != "XRef") return false;
  if (prev) Trailers.push_back(dict);
  const TPDFNumeric* size = As<TPDFNumeric>(dict->GetValue("Size"));
  if (!size) return false;

  std::vector<std::pair<int64_t, int64_t>> ranges;
  if (const TPDFArray* index = As<TPDFArray>(dict->GetValue("Index"))) {
    for (int32_t i = 0; i + 1 < index->Count(); i += 2) {
      const TPDFNumeric* first = As<TPDFNumeric>(index->GetItem(i));
      const TPDFNumeric* count = As<TPDFNumeric>(index->GetItem(i + 1));
      ranges.emplace_back(first ? first->AsInteger() : 0, count ? count->AsInteger() : 0);
    }
  } else {
    ranges.emplace_back(0, size->AsInteger());
  }
  if (prev) *prev = std::max<int64_t>(0, OffsetValue(dict->GetValue("Prev")));

  const TPDFArray* widths = As<TPDFArray>(dict->GetValue("W"));
  if (widths && widths->Count() >= 3 && hasData) {
    int64_t w1 = FieldWidth(widths, 0), w2 = FieldWidth(widths, 1), w3 = FieldWidth(widths, 2);
    int64_t length = OffsetValue(dict->GetValue("Length"));
    int64_t streamStart = dictStart + static_cast<int64_t>(dataStart);
    std::string raw = Stream.Read(streamStart, length >= 0 ? length : kXRefDictBytes);
    if (!raw.empty()) {
      TPDFStream* stream = Pool->NewStream(std::string());
      stream->Data = std::move(raw);
      stream->SetDictionary(dict);
      const size_t entrySize =
          static_cast<size_t>(XRefStreamFieldBytes(w1) + XRefStreamFieldBytes(w2) + XRefStreamFieldBytes(w3));
      std::string data = stream->GetDecoded(&FBudget, XRefEntryBytes(ranges, entrySize));
      size_t position = 0;
      for (const auto& [first, count] : ranges) {
        // A subsection that starts below 0 still takes its bytes; its entries below 0 are dropped.
        if (count <= 0 || entrySize == 0) continue;
        int64_t present = std::min<int64_t>(count, static_cast<int64_t>((data.size() - position) / entrySize));
        GrowObjects(first, present);
        for (int64_t j = 0; j < present; ++j) {
          const int64_t type = w1 == 0 ? 1 : ReadXRefStreamField(data, position, w1);
          position += static_cast<size_t>(XRefStreamFieldBytes(w1));
          const int64_t location = ReadXRefStreamField(data, position, w2);
          position += static_cast<size_t>(XRefStreamFieldBytes(w2));
          const int64_t generation = std::min<int64_t>(ReadXRefStreamField(data, position, w3), INT32_MAX);
          position += static_cast<size_t>(XRefStreamFieldBytes(w3));
          switch (type) {
            case 0: StoreEntry(first + j, 'f', location, generation); break;
            case 1: StoreEntry(first + j, 'n', location, generation); break;
            case 2: StoreEntry(first + j, 'c', location, generation); break;
            default: StoreEntry(first + j, 'f', 0, 0); break;
          }
        }
      }
    }
  }
  return true;
}
