/*
 * Rebuilds cross-reference entries from a byte scan by offering them to a TXRefMerge in priority
 * order, since the merge keeps the first entry offered for each number. Scanned object heads come
 * first, then object-stream members, then the entries of cross-reference streams found in the
 * file. Every trailer and cross-reference stream dictionary found is parsed, and MergedTrailer
 * combines them newest first into one trailer. ChooseScannedCatalog then swaps /Root for scanned
 * catalogs until one reads.
 */
#include "pdf/file/uPDFRebuild.h"

#include <string>

#include "pdf/file/uPDFObjectStream.h"
#include "pdf/syntax/uPDFStructure.h"

namespace {

// A dictionary's key taken from the newest of the dictionaries that have it.
TPDFObject* NewestValue(const std::vector<TPDFDictionary*>& dictionaries, const char* key) {
  // The vector is ordered newest first, so the first dictionary with the key holds its newest
  // value.
  for (TPDFDictionary* dictionary : dictionaries)
    if (TPDFObject* value = dictionary->GetValue(key)) return value;
  return nullptr;
}

}  // namespace

TPDFDictionary* RebuildFromScan(const TPDFFileScan& scan, const TFileRangeReader& read, TPDFStructure& pool,
                                TDecodeBudget* budget, TXRefMerge& merge) {
  const auto& heads = scan.Objects();
  // Heads are offered from the last back, so a number defined twice keeps its later definition.
  for (auto it = heads.rbegin(); it != heads.rend(); ++it) merge.Offer(it->Num, 'n', it->Offset, it->Gen);

  // Trailer dictionaries and cross-reference stream dictionaries, newest first; a trailer's
  // dictionary must open within the window after its keyword.
  const std::vector<TPDFFileScan::TTrailerSource> sources = scan.TrailerSources();
  std::vector<TPDFDictionary*> trailers;
  std::string buffer;
  for (const auto& [offset, isStream] : sources) {
    const std::string_view head = read(offset, isStream ? kXRefStreamHeadBytes : kXRefSectionWindow, buffer);
    const size_t open = head.find("<<");
    if (open == std::string_view::npos) continue;
    TPDFDictionary* dictionary = isStream ? As<TPDFDictionary>(pool.Parse(head.data() + open, head.size() - open))
                                          : ReadTrailerDictionary(read, offset + 7, pool);
    if (dictionary) trailers.push_back(dictionary);
  }

  // Members are offered after every head, so an object that also has a head of its own keeps the
  // head's offset.
  if (!NewestValue(trailers, "Encrypt")) {
    for (auto it = heads.rbegin(); it != heads.rend(); ++it) {
      if (it->Kind != TPDFFileScan::kObjectStream) continue;
      // The stream's text is read up to the next object the scan found.
      const std::string_view text = read(it->Offset, scan.NextObjectAfter(it->Offset) - it->Offset, buffer);
      const std::vector<int32_t> members = ObjectStreamMembers(text, it->Num, it->Gen);
      for (size_t index = 0; index < members.size(); ++index)
        merge.Offer(members[index], 'c', it->Num, static_cast<int64_t>(index));
    }
  }
  TXRefStreamEvents events;
  events.OnEntry = [&merge](int64_t objNum, char kind, int64_t field2, int64_t field3) {
    merge.Offer(objNum, kind, field2, field3);
    return true;
  };
  for (const auto& [offset, isStream] : sources) {
    if (!isStream) continue;
    const size_t open = read(offset, kXRefSectionWindow, buffer).find("<<");
    if (open == std::string_view::npos) continue;
    // These entries come last, so they fill only numbers that no head or member gave.
    ReadXRefStream(read, offset + static_cast<int64_t>(open), pool, budget, events);
  }
  return MergedTrailer(trailers, pool);
}

void ChooseScannedCatalog(const TPDFFileScan& scan, TPDFDictionary* trailer, TPDFStructure& pool,
                          const std::function<bool()>& rootReadable) {
  if (rootReadable()) return;
  for (const TPDFFileScan::TObjectAt& catalog : scan.CatalogsNewestFirst()) {
    // Each try overwrites /Root; when none reads, the last catalog tried stays set.
    trailer->SetValue("Root", pool.NewIndRef(catalog.Num, catalog.Gen));
    if (rootReadable()) return;
  }
}

TPDFDictionary* MergedTrailer(const std::vector<TPDFDictionary*>& trailers, TPDFStructure& pool) {
  TPDFDictionary* trailer = pool.NewDictionary();
  for (const char* key : TPDFFileScan::kTrailerKeys)
    if (TPDFObject* value = NewestValue(trailers, key)) trailer->SetValue(key, value);
  return trailer;
}
