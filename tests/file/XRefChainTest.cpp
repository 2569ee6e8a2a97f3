// The cross-reference chain and the rule that merges its sections: the start offset, classic
// tables, cross-reference streams, hybrid files, chains that loop or break, and which entry
// wins.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "../document/DocTestPdf.h"
#include "pdf/file/uPDFXRefChain.h"
#include "pdf/filters/uPDFFlate.h"
#include "pdf/syntax/uPDFStructure.h"

using doctest_pdf::TTestPdf;

namespace {

using TEntry = std::tuple<int32_t, int64_t, int64_t, char>;

struct TRead {
  bool Ok = false;
  std::vector<TEntry> Entries;  // the entries that won, in the order they won
  std::vector<std::string> Trailers;
  int64_t Offered = 0;
};

TFileRangeReader ReaderOf(const std::string& text) {
  return [&text](int64_t position, int64_t count, std::string&) -> std::string_view {
    const int64_t size = static_cast<int64_t>(text.size());
    position = std::clamp<int64_t>(position, 0, size);
    return std::string_view(text).substr(static_cast<size_t>(position),
                                         static_cast<size_t>(std::min(count, size - position)));
  };
}

// Reads from offset (-1: from startxref).
TRead ReadAt(const std::string& text, int64_t offset) {
  TRead read;
  TXRefMerge merge([&](int32_t n, char kind, int64_t f2, int64_t f3) { read.Entries.emplace_back(n, f2, f3, kind); });
  TPDFStructure pool;
  TXRefChain::TEvents events;
  events.OnTrailer = [&](TPDFDictionary* trailer) { read.Trailers.push_back(trailer->ToText()); };
  const TFileRangeReader reader = ReaderOf(text);
  TXRefChain chain(reader, static_cast<int64_t>(text.size()), pool, nullptr, false, merge, events);
  read.Ok = chain.Read(offset < 0 ? chain.FindStartXRef() : offset);
  read.Offered = merge.Offered();
  return read;
}

TRead ReadAll(const std::string& text) { return ReadAt(text, -1); }

int64_t StartOf(const std::string& text) {
  TXRefMerge merge([](int32_t, char, int64_t, int64_t) {});
  TPDFStructure pool;
  const TFileRangeReader reader = ReaderOf(text);
  return TXRefChain(reader, static_cast<int64_t>(text.size()), pool, nullptr, false, merge, {}).FindStartXRef();
}

// A cross-reference stream object without a filter: fields written big-endian at the widths.
std::string XRefStream(int num, const std::vector<std::vector<uint64_t>>& rows, const std::vector<int>& widths,
                       const std::string& keys) {
  std::string data;
  for (const auto& row : rows)
    for (size_t f = 0; f < widths.size(); ++f)
      for (int b = widths[f] - 1; b >= 0; --b) data += static_cast<char>((row[f] >> (8 * b)) & 0xFF);
  std::string w = "[";
  for (int width : widths) w += " " + std::to_string(width);
  return std::to_string(num) + " 0 obj\n<< /Type /XRef " + keys + " /W " + w + " ] /Length " +
         std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream\nendobj\n";
}

}  // namespace

TEST(XRefChain, FindsTheOffsetInFrontOfTheLastEndMarker) {
  const std::string body = "%PDF-1.4\nstartxref\n123";
  struct TCase {
    std::string Text;
    int64_t Expected;
  } cases[] = {
      {body + "\n%%EOF\n", 123},
      {body + " \r\n \n\t%%EOF", 123},                              // white space of any kind between
      {body + "\n%comment\n%%EOF\n", 0},                            // anything else makes it 0
      {body + "\n%%EOF" + std::string(1019, 'x'), 123},             // the marker still in the last 1024 bytes
      {body + "\n%%EOF" + std::string(1020, 'x'), 0},               // one byte more pushes it out
      {"%PDF-1.4\nstartxref\n10\n%%EOF\nstartxref\n20\n%%EOF\n", 20},  // an update: the last marker counts
      {body + "\n", 0},
      {"%%EOF", 0},
  };
  for (const TCase& c : cases) EXPECT_EQ(StartOf(c.Text), c.Expected) << c.Text.substr(0, 60);
}

TEST(XRefChain, ClassicSectionFoundUpToTenBytesEarlyButNeverInsideStartxref) {
  TTestPdf pdf;
  pdf.Obj(1, "(a value long enough to keep the object header out of the window)");
  const int64_t xref = pdf.Table();
  pdf.Trailer("/Size 2", xref);
  const std::string& text = pdf.Text;

  TRead early = ReadAt(text, xref - 10);
  EXPECT_TRUE(early.Ok);
  // Number 0 heads the free list: it is never an object, so only object 1 is kept.
  EXPECT_EQ(early.Entries, (std::vector<TEntry>{{1, pdf.Offsets[1], 0, 'n'}}));

  EXPECT_FALSE(ReadAt(text, static_cast<int64_t>(text.find("startxref"))).Ok);
  EXPECT_FALSE(ReadAt(text, 0).Ok);  // the header: neither "xref" nor an object
}

TEST(XRefChain, SubsectionHeaders) {
  const std::string entry = TTestPdf::Entry(0, 65535, 'f');
  // A count of 0 ends the subsections; the trailer is searched from where the header parse stopped.
  TRead zero = ReadAt("xref\n0 0\n" + entry + "trailer\n<< /Size 1 >>\n", 0);
  EXPECT_TRUE(zero.Ok);
  EXPECT_TRUE(zero.Entries.empty());
  ASSERT_EQ(zero.Trailers.size(), 1u);

  // Several subsections, the second starting at object 7.
  TRead two = ReadAt("xref\n0 1\n" + entry + "7 2\n" + TTestPdf::Entry(100, 0, 'n') +
                         TTestPdf::Entry(200, 3, 'n') + "trailer\n<< /Size 9 >>\n",
                     0);
  EXPECT_TRUE(two.Ok);
  EXPECT_EQ(two.Entries, (std::vector<TEntry>{{7, 100, 0, 'n'}, {8, 200, 3, 'n'}}));

  // A header window with no digit in it ends the whole read.
  EXPECT_FALSE(ReadAt("xref\n                              ", 0).Ok);
}

TEST(XRefChain, TrailerKeywordDirectlyFollowedByDictionary) {
  TTestPdf pdf;
  pdf.Obj(1, "(one)");
  const int64_t xref = pdf.Table();
  pdf.Raw("trailer<< /Size 2 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n");
  TRead read = ReadAll(pdf.Text);
  EXPECT_TRUE(read.Ok);
  ASSERT_EQ(read.Trailers.size(), 1u);
  EXPECT_NE(read.Trailers[0].find("/Root 1 0 R"), std::string::npos);
}

TEST(XRefChain, StreamEntriesFollowIndexAndWidths) {
  // /Index [0 5 10 3]: objects 0..4, then 10..12; a type-7 entry deletes its object as a
  // free one does and shifts nothing; 4- and 8-byte fields read as big-endian numbers.
  const std::vector<std::vector<uint64_t>> rows = {
      {0, 0, 255}, {1, 15, 0}, {2, 9, 0}, {7, 99, 99}, {1, 70000, 2},
      {1, 20, 0},    {2, 9, 4},  {1, 30, 1}};
  for (const std::vector<int>& widths : {std::vector<int>{1, 2, 1}, {1, 4, 2}, {1, 8, 8}}) {
    const std::string text = XRefStream(5, rows, widths, "/Size 13 /Index [0 5 10 3]");
    TRead read = ReadAt(text, 0);
    ASSERT_TRUE(read.Ok);
    const int64_t wide = widths[1] == 2 ? 70000 & 0xFFFF : 70000;
    EXPECT_EQ(read.Entries, (std::vector<TEntry>{{1, 15, 0, 'n'},
                                                 {2, 9, 0, 'c'},
                                                 {3, 0, 0, 'f'},
                                                 {4, wide, 2, 'n'},
                                                 {10, 20, 0, 'n'},
                                                 {11, 9, 4, 'c'},
                                                 {12, 30, 1, 'n'}}))
        << "widths " << widths[1];
    ASSERT_EQ(read.Trailers.size(), 1u);
  }
}

TEST(XRefChain, StreamFieldDefaultsAndShortData) {
  // Width 0 for the type: every entry is in use; width 0 for field 3: generation 0.
  TRead plain = ReadAt(XRefStream(1, {{0, 40}, {0, 50}}, {0, 2, 0}, "/Size 3 /Index [1 2]"), 0);
  EXPECT_EQ(plain.Entries, (std::vector<TEntry>{{1, 40, 0, 'n'}, {2, 50, 0, 'n'}}));
  // /Index promises five entries, the data holds two: those two are read.
  std::string text = XRefStream(1, {{1, 40, 0}, {1, 50, 0}}, {1, 2, 1}, "/Size 6 /Index [1 5]");
  TRead shortData = ReadAt(text, 0);
  EXPECT_TRUE(shortData.Ok);
  EXPECT_EQ(shortData.Entries.size(), 2u);
  // Entries numbered past the largest object number are read past: the next subsection reads
  // its own entries.
  text = XRefStream(1, {{1, 10, 0}, {1, 20, 0}, {1, 40, 0}}, {1, 2, 1}, "/Size 5 /Index [2147483647 2 4 1]");
  EXPECT_EQ(ReadAt(text, 0).Entries, (std::vector<TEntry>{{2147483647, 10, 0, 'n'}, {4, 40, 0, 'n'}}));
  // Not /Type /XRef, or no numeric /Size: nothing is read.
  EXPECT_FALSE(ReadAt(XRefStream(1, {{1, 40, 0}}, {1, 2, 1}, "/Size /Five"), 0).Ok);
}

TEST(XRefChain, PrevZeroEndsAStreamChainButSendsATableToTheFileStart) {
  TRead stream = ReadAt(XRefStream(1, {{1, 40, 0}}, {1, 2, 1}, "/Size 1 /Prev 0"), 0);
  EXPECT_TRUE(stream.Ok);
  TTestPdf pdf;
  pdf.Obj(1, "(one)");
  pdf.Trailer("/Size 2 /Prev 0", pdf.Table());
  EXPECT_FALSE(ReadAll(pdf.Text).Ok);
}

TEST(XRefChain, HybridReadsTableThenStreamThenOlderSections) {
  TTestPdf pdf;
  pdf.Obj(1, "(old)");
  const int64_t older = pdf.Table();
  pdf.Trailer("/Size 2", older);
  const int64_t stream = static_cast<int64_t>(pdf.Text.size());
  pdf.Raw(XRefStream(9, {{2, 7, 0}}, {1, 2, 1}, "/Size 10 /Index [5 1]"));
  const int64_t table = static_cast<int64_t>(pdf.Text.size());
  pdf.Raw("xref\n3 1\n" + TTestPdf::Entry(33, 0, 'n'));
  pdf.Trailer("/Size 10 /XRefStm " + std::to_string(stream) + " /Prev " + std::to_string(older), table);
  TRead read = ReadAll(pdf.Text);
  EXPECT_TRUE(read.Ok);
  EXPECT_EQ(read.Entries, (std::vector<TEntry>{{3, 33, 0, 'n'}, {5, 7, 0, 'c'}, {1, pdf.Offsets[1], 0, 'n'}}));
  // The stream's dictionary is no trailer of the chain.
  EXPECT_EQ(read.Trailers.size(), 2u);
}

TEST(XRefChain, ChainsThatComeBackStop) {
  // Two classic sections whose /Prev entries name each other: each is read once, and the
  // read ends well.
  TTestPdf pdf;
  pdf.Obj(1, "(one)");
  const int64_t first = static_cast<int64_t>(pdf.Text.size());
  const std::string firstTable = "xref\n1 1\n" + TTestPdf::Entry(pdf.Offsets[1], 0, 'n');
  const std::string firstTrailer = "trailer\n<< /Size 3 /Prev 0000000000 >>\n";
  const int64_t second = first + static_cast<int64_t>(firstTable.size() + firstTrailer.size());
  char prev[16];
  std::snprintf(prev, sizeof prev, "%010lld", static_cast<long long>(second));
  pdf.Raw(firstTable + "trailer\n<< /Size 3 /Prev " + prev + " >>\n");
  pdf.Raw("xref\n2 1\n" + TTestPdf::Entry(5, 0, 'n'));
  pdf.Trailer("/Size 3 /Prev " + std::to_string(first), second);
  TRead loop = ReadAll(pdf.Text);
  EXPECT_TRUE(loop.Ok);
  EXPECT_EQ(loop.Entries, (std::vector<TEntry>{{2, 5, 0, 'n'}, {1, pdf.Offsets[1], 0, 'n'}}));

  // A section that points at itself.
  TTestPdf self;
  self.Obj(1, "(one)");
  const int64_t at = static_cast<int64_t>(self.Text.size());
  self.Raw("xref\n1 1\n" + TTestPdf::Entry(self.Offsets[1], 0, 'n'));
  self.Trailer("/Size 2 /Prev " + std::to_string(at), at);
  EXPECT_TRUE(ReadAll(self.Text).Ok);

  // A hybrid /XRefStm that failed to read still fails when /Prev reaches it.
  TTestPdf broken;
  broken.Obj(1, "(one)");
  const int64_t table = broken.Table();
  broken.Trailer("/Size 2 /XRefStm 3 /Prev 3", table);
  EXPECT_FALSE(ReadAll(broken.Text).Ok);
}

TEST(XRefChain, AnXRefStmThatIsNoStreamAddsNothing) {
  TTestPdf pdf;
  pdf.Obj(1, "(one)");
  const int64_t bad = static_cast<int64_t>(pdf.Text.size());
  pdf.Raw("xref\n                                  \n");
  const int64_t table = pdf.Table();
  pdf.Trailer("/Size 2 /XRefStm " + std::to_string(bad), table);
  const TRead read = ReadAll(pdf.Text);
  EXPECT_TRUE(read.Ok);
  EXPECT_EQ(read.Entries, (std::vector<TEntry>{{1, pdf.Offsets[1], 0, 'n'}}));
}

TEST(XRefChain, EntryBoundStopsReporting) {
  // A few KB of compressed data that list three million objects: the chain takes as many
  // entries as the file has bytes, and at least 2^20.
  const int64_t count = 3000000;
  const std::string data = CompressFlate(std::string(static_cast<size_t>(count), '\x01'));
  const std::string text = "%PDF-1.5\n1 0 obj\n<< /Type /XRef /Size " + std::to_string(count + 1) +
                           " /Index [1 " + std::to_string(count) + "] /W [0 1 0] /Filter /FlateDecode /Length " +
                           std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream\nendobj\n";
  ASSERT_LT(static_cast<int64_t>(text.size()), TXRefChain::kMinEntryBound);
  const TRead read = ReadAt(text, 9);
  EXPECT_TRUE(read.Ok);
  EXPECT_EQ(read.Offered, TXRefChain::kMinEntryBound);
  EXPECT_EQ(static_cast<int64_t>(read.Entries.size()), TXRefChain::kMinEntryBound);
}

// Which entry wins, newest section first: a free entry deletes the older sections' object; a
// hybrid stream's entry takes the place of the free entry its own table gives, never of one in
// use or of a newer section's.
TEST(XRefChain, MergeRules) {
  TTestPdf pdf;
  pdf.Obj(1, "(old one)").Obj(2, "(old two)");
  const int64_t older = pdf.Table();
  pdf.Trailer("/Size 3", older);
  const int64_t stream = static_cast<int64_t>(pdf.Text.size());
  // The stream gives 4 (listed free by its table), 5 (in use in its table) and 1 (free in a
  // newer section).
  pdf.Raw(XRefStream(9, {{2, 7, 0}, {2, 7, 1}}, {1, 2, 1}, "/Size 10 /Index [4 2]"));
  const int64_t hybrid = static_cast<int64_t>(pdf.Text.size());
  pdf.Raw("xref\n4 2\n" + TTestPdf::Entry(0, 0, 'f') + TTestPdf::Entry(55, 0, 'n'));
  pdf.Trailer("/Size 10 /XRefStm " + std::to_string(stream) + " /Prev " + std::to_string(older), hybrid);
  const int64_t newest = static_cast<int64_t>(pdf.Text.size());
  pdf.Raw("xref\n1 1\n" + TTestPdf::Entry(0, 1, 'f'));
  pdf.Trailer("/Size 10 /Prev " + std::to_string(hybrid), newest);
  const TRead read = ReadAll(pdf.Text);
  EXPECT_TRUE(read.Ok);
  EXPECT_EQ(read.Entries, (std::vector<TEntry>{{1, 0, 1, 'f'},
                                               {4, 0, 0, 'f'},
                                               {5, 55, 0, 'n'},
                                               {4, 7, 0, 'c'},
                                               {2, pdf.Offsets[2], 0, 'n'}}));
}
