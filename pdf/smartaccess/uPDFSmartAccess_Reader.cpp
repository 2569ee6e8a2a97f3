// TSmartPDFReader, opening: header check, end-of-file search and the chain of
// cross-reference sections (classic tables, cross-reference streams, /XRefStm of hybrid files).
#include <algorithm>
#include <atomic>

#include "pdf/filters/uPDFObjectStream.h"
#include "pdf/filters/uPDFRebuild.h"
#include "pdf/filters/uPDFXRefStream.h"
#include "pdf/smartaccess/uPDFSmartAccess.h"
#include "pdf/smartaccess/uPDFSmartAccessText.h"
#include "pdf/syntax/uPDFFileParts.h"

using smartaccess::OffsetValue;

namespace {

constexpr int64_t kDataBytesWithoutLength = 1024;

// Whether a trailer names an encryption: an /Encrypt entry whose value is not null (a null is
// the same as no entry).
bool HasEncryptValue(const TPDFDictionary* trailer) {
  const TPDFObject* value = trailer->GetValue("Encrypt");
  return value && value->Kind() != TPDFKind::Null;
}

}  // namespace

TSmartPDFReader::TSmartPDFReader(const platform::TByteSource& stream, bool allowRepair)
    : Stream(stream), Pool(std::make_unique<TPDFStructure>()), FAllowRepair(allowRepair),
      FSize(stream.Size()), FBudget(stream.Size()) {
  if (!CheckHeader()) {
    Warn("no PDF header");
    Status = kNoHeader;
    return;
  }
  const bool chain = ReadChain() && !Trailers.empty();
  if (chain) {
    Trailer = Trailers.front();
    HasEncryptEntry = HasEncryptValue(Trailer);
    if (!FAllowRepair || RootReadable()) return;
  }
  if (!FAllowRepair) Warn("the cross-reference data cannot be read");
  if (!FAllowRepair || !Recover(chain ? "the cross-reference data does not lead to the document catalog"
                                      : "the cross-reference data cannot be read")) {
    Trailer = nullptr;
    Status = kNoXRef;
  }
}

void TSmartPDFReader::Warn(const std::string& warning) { AddWarningOnce(Warnings, warning); }

const TPDFFileScan& TSmartPDFReader::Scan() { return TPDFFileScan::Held(FScan, Stream); }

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
  for (const int64_t offset : scan.Trailers()) Offsets.Add(offset);
  TXRefStreamEvents events;
  events.OnEntry = [this](int64_t objNum, char kind, int64_t location, int64_t generation) {
    StoreEntry(objNum, kind == ' ' ? 'f' : kind, location, generation);
    return true;
  };
  const std::vector<TPDFDictionary*> found = RebuildFromScan(
      scan, Reader(), *Pool, &FBudget,
      {.Trailer = TTrailerRule::Brackets, .XRefStream = {.DataBytesWithoutLength = kDataBytesWithoutLength}}, events);
  Offsets.Sort();
  TPDFDictionary* trailer = MergedTrailer(found, *Pool);
  Trailers.push_back(trailer);
  Trailer = trailer;
  HasEncryptEntry = HasEncryptValue(trailer);
  ChooseScannedCatalog(scan, trailer, *Pool, [this] { return RootReadable(); });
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
  const TXRefSectionStart section = FindXRefSection(Reader(), offset, {.Before = 20, .StreamByObjectHead = false});
  if (section.Kind == TXRefSectionKind::Table) return ReadClassicTable(section.Position, prev);
  if (section.Kind == TXRefSectionKind::Stream) return ReadXRefStream(section.Position, &prev);
  return false;
}

TFileRangeReader TSmartPDFReader::Reader() const {
  return [this](int64_t position, int64_t count, std::string& buffer) -> std::string_view {
    buffer = Stream.Read(position, count);
    return buffer;
  };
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
  // stream gives, and the stream's entries count for them. Number 0 is the head of the free
  // list, never an object: no entry is stored for it.
  if ((slot.Filled || objNum == 0) &&
      !(FReadingHybrid && slot.Kind == 'f' && kind != 'f' &&
        std::binary_search(FTableFree.begin(), FTableFree.end(), static_cast<int32_t>(objNum))))
    return false;
  slot.Filled = true;
  slot.Location = location;
  slot.Generation = static_cast<int32_t>(std::clamp<int64_t>(generation, INT32_MIN, INT32_MAX));
  slot.Kind = kind;
  return true;
}

bool TSmartPDFReader::ReadClassicTable(int64_t position, int64_t& prev) {
  FTableFree.clear();
  TXRefTableEvents events;
  events.OnBlock = [this](int64_t first, int64_t count) { GrowObjects(first, count); };
  events.OnEntry = [this](int64_t objNum, const TXRefClassicEntry& entry) {
    if (StoreEntry(objNum, entry.Kind, entry.Offset, entry.Generation) && entry.Kind == 'f')
      FTableFree.push_back(static_cast<int32_t>(objNum));
    return true;
  };
  if (!ReadXRefTable(Reader(), position, events)) return false;
  TPDFDictionary* trailer = FindDictionary(position);
  if (!trailer) return false;
  Trailers.push_back(trailer);
  // Hybrid file: the stream's entries come after this table's and before older sections'.
  int64_t hybrid = OffsetValue(trailer->GetValue("XRefStm"));
  if (hybrid > 0 && FVisitedSections.insert(hybrid).second) {
    Offsets.Add(hybrid);
    std::string buffer;
    const size_t dict = Reader()(hybrid, kXRefSectionWindow, buffer).find("<<");
    std::sort(FTableFree.begin(), FTableFree.end());
    FReadingHybrid = true;
    if (dict != std::string_view::npos) ReadXRefStream(hybrid + static_cast<int64_t>(dict), nullptr);
    FReadingHybrid = false;
  }
  FTableFree.clear();
  if (!As<TPDFNumeric>(trailer->GetValue("Prev"))) return true;
  // A direct /Prev must name a section; 0 or an impossible offset is a damaged chain.
  prev = OffsetValue(trailer->GetValue("Prev"));
  return prev > 0;
}

TPDFDictionary* TSmartPDFReader::FindDictionary(int64_t position) {
  return ReadTrailerDictionary(Reader(), position, *Pool, TTrailerRule::Brackets);
}

// Without prev: the /XRefStm of a hybrid file, which adds entries only (no trailer, no /Prev).
bool TSmartPDFReader::ReadXRefStream(int64_t dictStart, int64_t* prev) {
  TXRefStreamEvents events;
  events.OnBlock = [this](int64_t first, int64_t count) { GrowObjects(first, count); };
  events.OnEntry = [this](int64_t objNum, char kind, int64_t location, int64_t generation) {
    // A type no reader knows reads as a free entry.
    StoreEntry(objNum, kind == ' ' ? 'f' : kind, location, generation);
    return true;
  };
  // Without /Length, the first KiB after "stream" is taken for the data.
  TPDFDictionary* dict = ::ReadXRefStream(Reader(), dictStart, *Pool, &FBudget,
                                          {.DataBytesWithoutLength = kDataBytesWithoutLength}, events);
  if (!dict) return false;
  if (prev) {
    Trailers.push_back(dict);
    *prev = std::max<int64_t>(0, OffsetValue(dict->GetValue("Prev")));
  }
  return true;
}
