#pragma once
// The index of an object stream read straight from the object's text, for the recovery of a
// file whose cross-reference data no longer says which objects its object streams hold.
#include <algorithm>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "pdf/filters/uPDFDecodeLimit.h"

// The object numbers the header of the object stream lists, in order (a member's index is its
// place). objectText is the object's text from its head "n g obj"; empty when the text is no
// object stream of that number or its data cannot be decoded.
std::vector<int32_t> ObjectStreamMembers(std::string_view objectText, int32_t objNum, int32_t genNum);

class TDecodeBudget;
class TPDFStream;

// The most bytes the stream's data can decode to through its filters (by the largest ratio
// each filter can reach), so a place beyond it is known not to be there without decoding.
size_t MostDecodedBytes(const TPDFStream& stream);

// The members of one object stream, read as far as they are asked for: the data are decoded
// only up to the end of the member wanted (the stream is decoded again, further, when a later
// member needs more), and the number pairs of the head are read only up to its pair. So a
// stream that claims millions of members, or inflates to gigabytes, costs what is asked of it.
class TPDFObjectStreamMembers {
 public:
  // stream: the object stream, decrypted, with its /N and /First; it must outlive this object.
  // Decoding is charged to budget (none: only the per-step cap applies).
  TPDFObjectStreamMembers(const TPDFStream& stream, TDecodeBudget* budget);

  // False when /N or /First is not positive: the stream then holds no member.
  bool Usable() const { return FCount > 0 && FFirst > 0; }
  // The text of the member at index, which the head must give the number objNum: from its
  // offset up to the next member's offset (for the last member, the end of the data), cut
  // once its value is whole. False when the head does not give that number at that index.
  bool MemberText(int64_t index, int32_t objNum, std::string& text);
  // The object numbers the head lists, in order (a member's index is its place), read from
  // the head alone. False unless the stream holds count members (its /N) and every pair of
  // the head is two whole numbers.
  bool Numbers(int64_t count, std::vector<int32_t>& numbers);
  // Bytes of memory held (the decoded data and the head read so far).
  size_t Bytes() const { return FDecoded.capacity() + FHead.capacity() * sizeof(double); }

 private:
  // Decodes at least the first need bytes (all of them when the data are shorter).
  void DecodeTo(size_t need);
  // Reads the head until it holds count numbers or ends; false when it ends before.
  bool ReadHead(size_t count);

  const TPDFStream& FStream;
  TDecodeBudget* FBudget;
  int64_t FCount = 0;
  int64_t FFirst = 0;
  std::string FDecoded;
  bool FComplete = false;      // FDecoded holds all the data
  std::vector<double> FHead;   // numbers of the head read so far (NaN: not a number)
  size_t FHeadEnd = 0;         // where reading the head stopped
};

// Object streams kept loaded for the members read from them, by Key, most recently used first,
// with what each engine keeps beside a stream (Held: a Payload with Bytes(), the memory it
// holds). The bytes they take together (each counted anew after a member is read) and their
// number are bounded: beyond either, the least recently used go, never the newest.
template <typename Key, typename Payload>
class TObjectStreamCache {
 public:
  struct TEntry {
    Key Id;
    Payload Held;
    std::unique_ptr<TPDFObjectStreamMembers> Members;  // none: Id names no object stream
    size_t Counted = 0;                                // its bytes as last added to the total
    size_t Bytes() const { return sizeof(TEntry) + Held.Bytes() + (Members ? Members->Bytes() : 0); }
  };

  TObjectStreamCache(size_t maxBytes, size_t maxCount) : FMaxBytes(maxBytes), FMaxCount(maxCount) {}

  // The entry of key, now the most recently used; none when it is not kept.
  TEntry* Find(const Key& key) {
    auto found = FIndex.find(key);
    if (found == FIndex.end()) return nullptr;
    FEntries.splice(FEntries.begin(), FEntries, found->second);
    return &FEntries.front();
  }
  // Keeps a stream as the most recently used (in place of one kept under key before).
  TEntry& Add(const Key& key, Payload held, std::unique_ptr<TPDFObjectStreamMembers> members) {
    Drop(key);
    FEntries.push_front(TEntry{key, std::move(held), std::move(members), 0});
    FIndex[key] = FEntries.begin();
    Recount(FEntries.front());
    Trim();
    return FEntries.front();
  }
  // The text of a member of entry's stream (see TPDFObjectStreamMembers::MemberText); the
  // bytes its decoding added are counted, and an EPDFDecodeLimit names the stream streamNum.
  bool MemberText(TEntry& entry, int64_t index, int32_t objNum, int32_t streamNum, std::string& text) {
    text.clear();
    return Read(entry, streamNum, [&](TPDFObjectStreamMembers& members) { return members.MemberText(index, objNum, text); });
  }
  // The numbers the head of entry's stream lists (see TPDFObjectStreamMembers::Numbers),
  // counted and named as MemberText does.
  bool Numbers(TEntry& entry, int64_t count, int32_t streamNum, std::vector<int32_t>& numbers) {
    numbers.clear();
    return Read(entry, streamNum, [&](TPDFObjectStreamMembers& members) { return members.Numbers(count, numbers); });
  }
  void Drop(const Key& key) {
    auto found = FIndex.find(key);
    if (found == FIndex.end()) return;
    FBytes -= std::min(FBytes, found->second->Counted);
    FEntries.erase(found->second);
    FIndex.erase(found);
  }
  void Clear() {
    FIndex.clear();
    FEntries.clear();
    FBytes = 0;
  }
  size_t Count() const { return FEntries.size(); }

 private:
  // Runs read over entry's members: the bytes its decoding added are counted, and an
  // EPDFDecodeLimit names the stream streamNum.
  template <typename Reading>
  bool Read(TEntry& entry, int32_t streamNum, Reading read) {
    if (!entry.Members) return false;
    bool found = false;
    try {
      found = read(*entry.Members);
    } catch (const EPDFDecodeLimit& e) {
      Recount(entry);
      throw e.For(streamNum);
    }
    Recount(entry);
    Trim();
    return found;
  }
  // A running total (an entry's share brought up to date after it decoded further), so
  // trimming costs nothing per member while nothing goes.
  void Recount(TEntry& entry) {
    const size_t now = entry.Bytes();
    FBytes = FBytes - std::min(FBytes, entry.Counted) + now;
    entry.Counted = now;
  }
  void Trim() {
    while (FEntries.size() > 1 && (FBytes > FMaxBytes || FEntries.size() > FMaxCount)) {
      FBytes -= std::min(FBytes, FEntries.back().Counted);
      FIndex.erase(FEntries.back().Id);
      FEntries.pop_back();
    }
  }

  size_t FMaxBytes, FMaxCount;
  std::list<TEntry> FEntries;
  std::unordered_map<Key, typename std::list<TEntry>::iterator> FIndex;
  size_t FBytes = 0;  // the Counted bytes of FEntries together
};
