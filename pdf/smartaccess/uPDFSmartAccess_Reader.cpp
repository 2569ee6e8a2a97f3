// TSmartPDFReader, opening: header check, end-of-file search and the chain of
// cross-reference sections (classic tables, cross-reference streams, /XRefStm of hybrid files).
#include <algorithm>
#include <atomic>

#include "pdf/file/uPDFFileParts.h"
#include "pdf/file/uPDFObjectStream.h"
#include "pdf/file/uPDFRebuild.h"
#include "pdf/file/uPDFXRefChain.h"
#include "pdf/file/uPDFXRefStream.h"
#include "pdf/smartaccess/uPDFSmartAccess.h"
#include "pdf/smartaccess/uPDFSmartAccessText.h"

using smartaccess::OffsetValue;

namespace {

// Whether a trailer names an encryption: an /Encrypt entry whose value is not null (a null is
// the same as no entry).
bool HasEncryptValue(const TPDFDictionary* trailer) {
  const TPDFObject* value = trailer->GetValue("Encrypt");
  return value && value->Kind() != TPDFKind::Null;
}

}  // namespace

// Checks the header, then reads the cross-reference chain and takes the first trailer it reports.
// If the file has no header, Status becomes kNoHeader. With repair on, a chain that fails or whose
// /Root does not read falls back to a scan rebuild. When the chain fails and no rebuild succeeds,
// Status becomes kNoXRef.
TSmartPDFReader::TSmartPDFReader(const platform::TByteSource& stream, bool allowRepair)
    : Stream(stream), Pool(std::make_unique<TPDFStructure>()), FAllowRepair(allowRepair),
      FSize(stream.Size()), FBudget(stream.Size()) {
  if (!CheckHeader()) {
    Warn("no PDF header");
    Status = kNoHeader;
    return;
  }
  // A chain that reads but reports no trailer counts as failed.
  const bool chain = ReadChain() && !Trailers.empty();
  if (chain) {
    Trailer = Trailers.front();
    HasEncryptEntry = HasEncryptValue(Trailer);
    // With repair off, a chain that reads is accepted without checking its /Root.
    if (!FAllowRepair || RootReadable()) return;
  }
  // Reached with repair off only when the chain failed.
  if (!FAllowRepair) Warn("the cross-reference data cannot be read");
  if (!FAllowRepair || !Recover(chain ? "the cross-reference data does not lead to the document catalog"
                                      : "the cross-reference data cannot be read")) {
    // No trailer stays set once the cross-reference data is rejected.
    Trailer = nullptr;
    Status = kNoXRef;
  }
}

void TSmartPDFReader::Warn(const std::string& warning) { AddWarningOnce(Warnings, warning); }

const TPDFFileScan& TSmartPDFReader::Scan() { return TPDFFileScan::Held(FScan, Stream); }

bool TSmartPDFReader::RootReadable() {
  const TPDFIndRef* root = TrailerReference("Root");
  if (!root) return false;
  // A compressed catalog in an encrypted file is taken as readable without fetching it.
  if (HasEncryptEntry && IsCompressed(root->ObjNum)) return true;
  TPDFStructure scratch;
  const bool saved = FAllowRepair;
  FAllowRepair = false;  // the table itself is judged, without the scan's help
  // The scratch pool keeps this trial fetch out of Pool.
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
  // Everything the chain filled is dropped, so that no stale entries mix with the scanned ones.
  Objects.Clear();
  Offsets = TSortedNumberList();
  Trailers.clear();
  Trailer = nullptr;
  ClearObjectStreamCache();
  // Trailer positions found by the scan join Offsets; the entries stored by the merge add theirs,
  // and all are sorted at once below.
  for (const int64_t offset : scan.Trailers()) Offsets.Add(offset);
  TXRefMerge merge([this](int32_t objNum, char kind, int64_t location, int64_t generation) {
    StoreEntry(objNum, kind, location, generation);
  });
  TPDFDictionary* trailer = RebuildFromScan(scan, Reader(), *Pool, &FBudget, merge);
  Offsets.Sort();
  Trailers.push_back(trailer);
  // Trailer and HasEncryptEntry must be set before ChooseScannedCatalog, because its RootReadable
  // callback reads both.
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
  // The header bytes are read from offset 0; with repair on, a header found further in is accepted
  // and reported as displaced.
  const bool found = ReadFileHeader([this](int64_t count) { return Stream.Read(0, count); },
                                    {.Repair = FAllowRepair}, Version, displaced);
  if (found && displaced) Warn("the file does not start with its PDF header");
  return found;
}

bool TSmartPDFReader::ReadChain() {
  TXRefMerge merge([this](int32_t objNum, char kind, int64_t location, int64_t generation) {
    StoreEntry(objNum, kind, location, generation);
  });
  TXRefChain::TEvents events;
  events.OnBlock = [this](int64_t first, int64_t count) { GrowObjects(first, count); };
  events.OnTrailer = [this](TPDFDictionary* trailer) { Trailers.push_back(trailer); };
  const TFileRangeReader read = Reader();
  TXRefChain chain(read, FSize, *Pool, &FBudget, FAllowRepair, merge, events);
  StartXRef = chain.FindStartXRef();
  const bool ok = chain.Read(StartXRef);
  // Offsets gathers section starts here and 'n' entry offsets from StoreEntry, so it is sorted
  // only after the whole chain is read.
  for (const int64_t offset : chain.SectionOffsets()) Offsets.Add(offset);
  Offsets.Sort();
  return ok;
}

TFileRangeReader TSmartPDFReader::Reader() const {
  // The returned view points into buffer and stays valid only while the caller keeps that buffer
  // unchanged.
  return [this](int64_t position, int64_t count, std::string& buffer) -> std::string_view {
    buffer = Stream.Read(position, count);
    return buffer;
  };
}

void TSmartPDFReader::GrowObjects(int64_t first, int64_t count) {
  // The reserved range is cut at kMaxObjectNumber; for example, first = kMaxObjectNumber - 1 with
  // count 10 reserves 2 slots.
  if (first <= kMaxObjectNumber) Objects.Reserve(first, std::min<int64_t>(count, kMaxObjectNumber + int64_t{1} - first));
}

void TSmartPDFReader::StoreEntry(int32_t objNum, char kind, int64_t location, int64_t generation) {
  if (objNum > kMaxObjectNumber) return;
  // Only 'n' entries hold a file offset; a 'c' entry's Location holds its object stream's number.
  if (kind == 'n') Offsets.Add(location);
  TSmartPDFObjectEntry& slot = Objects.Slot(objNum);
  slot.Filled = true;
  slot.Location = location;
  // Generations outside the int32 range are clamped rather than wrapped.
  slot.Generation = static_cast<int32_t>(std::clamp<int64_t>(generation, INT32_MIN, INT32_MAX));
  slot.Kind = kind;
}
