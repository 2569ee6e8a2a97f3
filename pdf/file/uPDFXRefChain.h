#pragma once
// The file's cross-reference data as one table, for both engines: the chain of sections from
// startxref along /Prev (classic tables, cross-reference streams, and the /XRefStm stream of a
// hybrid file), and the one rule that merges the sections' entries. The engines keep the
// entries that win; neither reads a section or decides between entries itself.
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "pdf/file/uPDFFileParts.h"
#include "pdf/file/uPDFXRefStream.h"
#include "pdf/filters/uPDFDecodeLimit.h"

// Merges entries offered newest first into the entries that win:
// - the first entry offered for a number wins, so a newer section's entry hides an older one's;
// - a free entry (or one of a type no reader knows) wins too: it deletes the object the older
//   sections give, as other readers take it;
// - while the /XRefStm stream of a hybrid file is read, its entries in use take the place of
//   the free entries its table gave (the table lists as free, for readers of tables alone, the
//   objects the stream gives);
// - number 0 heads the free list and is never an object; numbers outside 1 .. 2^31 - 1 are
//   never objects either.
class TXRefMerge {
 public:
  // Receives an entry that wins: 'n' in use (offset, generation), 'c' in an object stream
  // (its number, the index) or 'f' free (the object is deleted). A number is passed once,
  // except that a hybrid stream's entry in use may follow the table's free entry for it.
  using TWinner = std::function<void(int32_t objNum, char kind, int64_t field2, int64_t field3)>;

  explicit TXRefMerge(TWinner winner) : FWinner(std::move(winner)) {}

  // Offers one entry ('n', 'c', 'f', or ' ' for a type no reader knows).
  void Offer(int64_t objNum, char kind, int64_t field2, int64_t field3);
  // A classic table is read between these two calls: the free entries it wins are noted
  // for its hybrid stream, which is read between the two calls after them.
  void BeginTable();
  void EndTable();
  void BeginHybridStream();
  void EndHybridStream() { FInHybrid = false; }
  // How many entries were offered.
  int64_t Offered() const { return FOffered; }

 private:
  bool Seen(int32_t objNum) const;
  void MarkSeen(int32_t objNum);

  TWinner FWinner;
  // Numbers that have an entry: a bit per number up to a bound that grows with the entries
  // offered (so a hostile number costs no memory), a set above it.
  std::vector<bool> FSeenDense;
  std::unordered_set<int32_t> FSeenSparse;
  std::vector<int32_t> FTableFree;  // free entries the current table won (sorted in its stream)
  bool FInTable = false;
  bool FInHybrid = false;
  int64_t FOffered = 0;
};

class TXRefChain {
 public:
  struct TEvents {
    // Room for a subsection: its first object number and how many entries it holds.
    std::function<void(int64_t first, int64_t count)> OnBlock;
    // Each section's dictionary (a table's trailer, a stream's dictionary), newest first,
    // parsed into the pool, once its links are read (the receiver may change it). A hybrid
    // file's /XRefStm stream gives none.
    std::function<void(TPDFDictionary* trailer)> OnTrailer;
  };

  // Sections read at most (a /Prev chain of hostile length is damaged).
  static constexpr int64_t kMaxSections = 10000;
  // Entries offered at least before the bound: the bound is one entry per byte of the file,
  // which leaves room for any real file; the rest of a section's entries are passed over.
  static constexpr int64_t kMinEntryBound = int64_t{1} << 20;

  // The entries that win go to merge; read gives the file's bytes, size is the file's size.
  // Sections are found and read as the pieces of uPDFFileParts and uPDFXRefStream read them.
  // With rejectCutRevision, startxref is not taken when the last %%EOF is followed by the
  // start of a cut revision (a repair reads the file instead).
  TXRefChain(const TFileRangeReader& read, int64_t size, TPDFStructure& pool, TDecodeBudget* budget,
             bool rejectCutRevision, TXRefMerge& merge, TEvents events);

  // Offset of the newest section (startxref), 0 when the file's tail names none.
  int64_t FindStartXRef() const;
  // Reads the section at offset and every older one; true when the chain ended properly. A
  // /Prev that comes back to a section already read ends the chain there, well unless that
  // section failed to read (a hybrid file's /XRefStm that is no stream, say).
  bool Read(int64_t offset);
  // The offsets of the sections read (hybrid streams included), ascending.
  std::vector<int64_t> SectionOffsets() const;

 private:
  // One section; next is set to the older section's offset (0: none).
  bool ReadSection(int64_t offset, int64_t& next);
  bool ReadTable(int64_t position, int64_t& next);
  TPDFDictionary* ReadStream(int64_t dictStart);
  void Offer(int64_t objNum, char kind, int64_t field2, int64_t field3);

  const TFileRangeReader& FRead;
  int64_t FSize;
  TPDFStructure& FPool;
  TDecodeBudget* FBudget;
  bool FRejectCutRevision;
  int64_t FMaxEntries;
  TXRefMerge& FMerge;
  TEvents FEvents;
  // Sections already read: true when the section itself read properly.
  std::unordered_map<int64_t, bool> FVisited;
};
