#include "pdf/file/uPDFXRefChain.h"

#include <algorithm>
#include <string>

#include "pdf/syntax/uPDFStructure.h"

namespace {

// The dense part of the seen numbers covers numbers up to this much beyond four times the
// entries offered.
constexpr size_t kDenseSlack = 65536;

}  // namespace

// ---- TXRefMerge ----

bool TXRefMerge::Seen(int32_t objNum) const {
  if (static_cast<size_t>(objNum) < FSeenDense.size()) return FSeenDense[static_cast<size_t>(objNum)];
  return !FSeenSparse.empty() && FSeenSparse.count(objNum) != 0;
}

void TXRefMerge::MarkSeen(int32_t objNum) {
  const size_t at = static_cast<size_t>(objNum);
  const size_t limit = 4 * static_cast<size_t>(FOffered) + kDenseSlack;
  if (at < limit) {
    if (at >= FSeenDense.size()) FSeenDense.resize(std::min(limit, std::max(at + 1, 2 * FSeenDense.size())));
    FSeenDense[at] = true;
  } else {
    FSeenSparse.insert(objNum);
  }
}

void TXRefMerge::Offer(int64_t objNum, char kind, int64_t field2, int64_t field3) {
  ++FOffered;
  if (objNum <= 0 || objNum > INT32_MAX) return;
  const int32_t num = static_cast<int32_t>(objNum);
  const bool used = kind == 'n' || kind == 'c';
  if (Seen(num)) {
    // Only a hybrid stream's entry in use replaces a free entry, and only its table's own.
    if (!used || !FInHybrid) return;
    const auto freed = std::lower_bound(FTableFree.begin(), FTableFree.end(), num);
    if (freed == FTableFree.end() || *freed != num) return;
    FTableFree.erase(freed);
  } else {
    MarkSeen(num);
    if (!used && FInTable && !FInHybrid) FTableFree.push_back(num);
  }
  FWinner(num, used ? kind : 'f', field2, field3);
}

void TXRefMerge::BeginTable() {
  FTableFree.clear();
  FInTable = true;
}

void TXRefMerge::EndTable() {
  FInTable = false;
  FInHybrid = false;
  FTableFree.clear();
}

void TXRefMerge::BeginHybridStream() {
  std::sort(FTableFree.begin(), FTableFree.end());
  FInHybrid = true;
}

// ---- TXRefChain ----

TXRefChain::TXRefChain(const TFileRangeReader& read, int64_t size, TPDFStructure& pool, TDecodeBudget* budget,
                       bool rejectCutRevision, TXRefMerge& merge, TEvents events)
    : FRead(read), FSize(size), FPool(pool), FBudget(budget), FRejectCutRevision(rejectCutRevision),
      FMaxEntries(std::max(kMinEntryBound, size)), FMerge(merge), FEvents(std::move(events)) {}

int64_t TXRefChain::FindStartXRef() const {
  const int64_t width = std::min(kFileTailBytes, FSize);
  std::string buffer;
  return ReadStartXRef(FRead(FSize - width, width, buffer), FRejectCutRevision);
}

std::vector<int64_t> TXRefChain::SectionOffsets() const {
  std::vector<int64_t> offsets;
  offsets.reserve(FVisited.size());
  for (const auto& [offset, ok] : FVisited) offsets.push_back(offset);
  std::sort(offsets.begin(), offsets.end());
  return offsets;
}

bool TXRefChain::Read(int64_t offset) {
  // Each section names the next older one through /Prev (0 when it has none).
  if (offset < 0) return false;
  bool ok = true;
  do {
    int64_t next = 0;
    ok = ReadSection(offset, next);
    offset = next;
  } while (ok && offset > 0);
  return ok;
}

void TXRefChain::Offer(int64_t objNum, char kind, int64_t field2, int64_t field3) {
  FMerge.Offer(objNum, kind, field2, field3);
}

bool TXRefChain::ReadSection(int64_t offset, int64_t& next) {
  // A section already read ends the chain there: a /Prev loop reads every section once.
  const auto [seen, isNew] = FVisited.emplace(offset, false);
  if (!isNew) return seen->second;
  if (static_cast<int64_t>(FVisited.size()) > kMaxSections) return false;
  const TXRefSectionStart section = FindXRefSection(FRead, offset);
  bool ok = false;
  if (section.Kind == TXRefSectionKind::Table) {
    ok = ReadTable(section.Position, next);
  } else if (section.Kind == TXRefSectionKind::Stream) {
    if (TPDFDictionary* dict = ReadStream(section.Position)) {
      next = std::max<int64_t>(0, OffsetValue(dict->GetValue("Prev")));
      ok = true;
      if (FEvents.OnTrailer) FEvents.OnTrailer(dict);
    }
  }
  FVisited[offset] = ok;
  return ok;
}

bool TXRefChain::ReadTable(int64_t position, int64_t& next) {
  FMerge.BeginTable();
  struct TEnd {
    TXRefMerge& Merge;
    ~TEnd() { Merge.EndTable(); }
  } end{FMerge};
  TXRefTableEvents events;
  events.OnBlock = FEvents.OnBlock;
  events.OnEntry = [this](int64_t objNum, const TXRefClassicEntry& entry) {
    if (FMerge.Offered() >= FMaxEntries) return false;
    Offer(objNum, entry.Kind, entry.Offset, entry.Generation);
    return true;
  };
  if (!ReadXRefTable(FRead, position, events)) return false;
  TPDFDictionary* trailer = ReadTrailerDictionary(FRead, position, FPool);
  if (!trailer) return false;
  // The links are taken before the trailer is handed on: its owner may drop them.
  const int64_t hybrid = OffsetValue(trailer->GetValue("XRefStm"));
  const bool hasPrev = As<TPDFNumeric>(trailer->GetValue("Prev")) != nullptr;
  next = OffsetValue(trailer->GetValue("Prev"));
  if (FEvents.OnTrailer) FEvents.OnTrailer(trailer);
  // Hybrid file: the stream's entries come after this table's and before older sections';
  // the stream's own dictionary and /Prev are not part of the chain.
  if (hybrid > 0 && FVisited.emplace(hybrid, false).second) {
    std::string buffer;
    const size_t dict = FRead(hybrid, kXRefSectionWindow, buffer).find("<<");
    FMerge.BeginHybridStream();
    if (dict != std::string_view::npos)
      FVisited[hybrid] = ReadStream(hybrid + static_cast<int64_t>(dict)) != nullptr;
    FMerge.EndHybridStream();
  }
  if (!hasPrev) {
    next = 0;
    return true;
  }
  // A direct /Prev must name a section; 0 or an impossible offset is a damaged chain.
  return next > 0;
}

TPDFDictionary* TXRefChain::ReadStream(int64_t dictStart) {
  TXRefStreamEvents events;
  events.OnBlock = FEvents.OnBlock;
  events.OnEntry = [this](int64_t objNum, char kind, int64_t field2, int64_t field3) {
    if (FMerge.Offered() >= FMaxEntries) return false;
    Offer(objNum, kind, field2, field3);
    return true;
  };
  return ::ReadXRefStream(FRead, dictStart, FPool, FBudget, events);
}
