// The parts of a PDF file's text that lie outside its objects, read the same way by both
// readers (the direct-access engine and the document model): the header and its version,
// the "startxref" offset at the end, the kind of section a cross-reference offset names, a
// classic cross-reference table with its trailer, and the fields of a cross-reference stream's
// entries (the stream itself, which must be decoded, is read by uPDFXRefStream).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class TPDFDictionary;
class TPDFObject;
class TPDFStructure;

// Up to count bytes of the file at position, cut at its end (none outside it); the view may
// show buffer.
using TFileRangeReader = std::function<std::string_view(int64_t position, int64_t count, std::string& buffer)>;

// The bytes a reader looks at for the header: the first KiB, or with repair the first MiB
// (a header after leading bytes of something else: mail headers, a wrapper).
constexpr int64_t kFileHeaderBytes = 1024;
constexpr int64_t kFileHeaderBytesRepair = int64_t{1} << 20;

// The first `count` bytes of the file (fewer when the file is shorter).
using TFileStartReader = std::function<std::string(int64_t count)>;

// How a reader takes the header.
struct TFileHeaderRules {
  // A "%PDF-" further in (within the first MiB) is taken too, and the reader says so.
  bool Repair = false;
};

// The header's version: "%PDF-x.y" in the first KiB, or, without one, "PDF-x.y" within 20
// bytes after a "%!PS-Adobe-" there; a version is the run of digits and at most one '.' in the
// 10 bytes after the marker, an empty one included ("%PDF-" followed by a letter opens with an
// empty version, as other readers open it). `displaced` says that the header was found further in (Repair).
bool ReadFileHeader(const TFileStartReader& read, const TFileHeaderRules& rules, std::string& version,
                    bool& displaced);

// The bytes at the file's end a reader looks at for "startxref".
constexpr int64_t kFileTailBytes = 2048;

// The offset "startxref" names, read from the file's last bytes (`tail`): the last %%EOF
// within the final KiB, only white space before it back to the offset, and only white space
// between the offset and the keyword. 0 when that shape is not there, or the offset is 0 or
// past 2^53. With rejectCutRevision, text of a newer revision after that %%EOF (a trailer, a
// "startxref", an object head) makes it 0 as well: its own end was cut off, and the older
// revision this end leads to would be read in its place.
int64_t ReadStartXRef(std::string_view tail, bool rejectCutRevision);

// A direct number as a non-negative offset (read from the exact double, so values beyond
// 32 bits stay right); -1 when the value is not a number or not a whole offset.
int64_t OffsetValue(const TPDFObject* value);

// The kind of cross-reference section at an offset, and where reading it goes on: for a table
// the byte after its "xref" keyword, for a stream where its dictionary is parsed from.
enum class TXRefSectionKind : uint8_t { None, Table, Stream };
struct TXRefSectionStart {
  TXRefSectionKind Kind = TXRefSectionKind::None;
  int64_t Position = 0;
};

// The kind of section told from 40 bytes that start 20 before its offset (an offset a little
// short still finds its section): a table needs its keyword at the offset or a window without
// "<<" (a "startxref" is no table keyword); otherwise any "<<" there (the first at or after
// the offset, else the first) starts a stream's dictionary.
constexpr int64_t kXRefSectionWindow = 40;
constexpr int64_t kXRefSectionBefore = 20;

TXRefSectionStart FindXRefSection(const TFileRangeReader& read, int64_t offset);

// A classic table's entry: 20 bytes "oooooooooo ggggg k" and a two-byte end of line.
constexpr int64_t kXRefEntrySize = 20;
// The bytes a subsection head "first count" is read from.
constexpr int64_t kXRefSubsectionHeadBytes = 20;

struct TXRefSubsectionHead {
  int64_t First = -1;  // -1 when the number is not there or not a 32-bit object number
  int64_t Count = 0;
  size_t Length = 0;  // bytes from the head's start to its first entry
};

// Reads the head "first count" at the start of bytes. False when it does not fit in those
// bytes, or the count is no number a table can hold (a damaged head, not an empty subsection).
bool ReadXRefSubsectionHead(std::string_view bytes, TXRefSubsectionHead& head);

struct TXRefClassicEntry {
  int64_t Offset = 0;      // 0 when the field is not a number below 2^53
  int64_t Generation = 0;  // 0 when the field is not a number of 32 bits
  char Kind = 0;           // 'n', 'f' or whatever byte stands there
};

// How many entries of a block of `size` bytes are there to read: an entry counts when its
// kind byte was read (the last one may lack its end of line where a file was cut).
int64_t WholeXRefEntries(size_t size);

// The entry at the start of bytes (at least 18 of them). Leading blanks of a field are
// passed over; anything else that is not a digit makes the field 0.
TXRefClassicEntry ReadXRefClassicEntry(std::string_view bytes);

// Receivers of a classic table's entries, block by block (a table of millions of entries is
// never read whole).
struct TXRefTableEvents {
  // Before a block: its first object number and how many entries it holds.
  std::function<void(int64_t first, int64_t count)> OnBlock;
  // One entry of an object number up to 2^31 - 1 (larger ones are not read). False: the
  // table's other entries are not wanted (the heads are still read to find the trailer).
  std::function<bool(int64_t objNum, const TXRefClassicEntry& entry)> OnEntry;
};

// Reads the subsections of a classic table from position (just after "xref") until the
// bytes of a head hold "trailer", or a head names no entries; position is left where the
// trailer is looked for. A table cut by the end of the file ends at the cut, with position
// past it. False when a head is damaged.
bool ReadXRefTable(const TFileRangeReader& read, int64_t& position, const TXRefTableEvents& events);

constexpr int64_t kTrailerBytes = 2048;

// The trailer dictionary after a classic table: from the first "<<" of the kTrailerBytes at
// position to the last ">>" among them (no keyword needed), parsed into pool; none when there
// is none.
TPDFDictionary* ReadTrailerDictionary(const TFileRangeReader& read, int64_t position, TPDFStructure& pool);

// A cross-reference stream's field of `width` bytes, big-endian and unsigned, clamped to the
// 63-bit range. Widths outside 1..8 read nothing: 0.
int64_t ReadXRefStreamField(std::string_view bytes, size_t position, int64_t width);
// The bytes a field of this width takes: widths 1..8, any other width takes none.
int XRefStreamFieldBytes(int64_t width);

// Takes out of a trailer what described the read file's cross-reference data: a cross-reference
// stream's own keys (/Type /XRef, /W, /Index, /Filter, /DecodeParms, /Length, /DL) and the
// links to other sections (/Prev, /XRefStm). A file written anew has a table of its own,
// where these would describe or point at nothing valid; every other key stays.
void RemoveCrossReferenceKeys(TPDFDictionary* trailer);
