#pragma once
// The index of an object stream read straight from the object's text, for the recovery of a
// file whose cross-reference data no longer says which objects its object streams hold.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The object numbers the header of the object stream lists, in order (a member's index is its
// place). objectText is the object's text from its head "n g obj"; empty when the text is no
// object stream of that number or its data cannot be decoded.
std::vector<int32_t> ObjectStreamMembers(std::string_view objectText, int32_t objNum, int32_t genNum);

class TDecodeBudget;
class TPDFStream;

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
