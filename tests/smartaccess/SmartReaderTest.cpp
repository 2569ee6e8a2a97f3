/*
 * Tests for TSmartPDFReader. Each test builds a small PDF in memory with the tinypdf helpers, or
 * loads a fixture from test data, opens it through TOpened, and checks the reader's Status,
 * Version, cross-reference sections, fetched objects and trailer lookups. Expected object text
 * goes through Printed, so it can be written as plain PDF text and compared in the library's own
 * printed form. Status 0 means the file opened, 1 a missing or bad header, and 2 a damaged end or
 * table. When repair is allowed, a scan of the objects can open a file that would otherwise give
 * status 2.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "TestSupport.h"
#include "TinyPdf.h"
#include "pdf/smartaccess/uPDFSmartAccess.h"

namespace {

// A reader over bytes held by the fixture object.
struct TOpened {
  // Members are built in their declared order. Bytes is built first, so Source points into a
  // buffer that already holds the data, and Reader, built last, reads through Source. Passing
  // false for allowRepair gives a strict reader that reports damage instead of scanning.
  explicit TOpened(std::string bytes, bool allowRepair = true)
      : Bytes(std::move(bytes)),
        Source(Bytes.data(), Bytes.size()),
        Reader(std::make_unique<TSmartPDFReader>(Source, allowRepair)) {}
  std::string Bytes;
  platform::TMemorySource Source;
  std::unique_ptr<TSmartPDFReader> Reader;
};

std::string Text(TPDFObject* object) { return object ? object->ToText() : std::string("<none>"); }

// The text as this library prints it, so expectations can be written as plain PDF text.
std::string Printed(const std::string& text) {
  // The printed text is copied into the returned string before pool is destroyed, so the result
  // outlives the parsed object.
  TPDFStructure pool;
  return Text(pool.Parse(text));
}

// /Size 4 covers object numbers 0 to 3, which are the free head plus the three objects of OnePage.
const std::string kTrailer = "<< /Size 4 /Root 1 0 R >>";

}  // namespace

TEST(SmartReader, HeaderGivesVersionOrStatus1) {
  struct {
    std::string header;
    uint8_t status;
    std::string version;
  } cases[] = {
      {"%PDF-1.4\n", 0, "1.4"},
      {"%!PS-Adobe-3.0 PDF-1.3\n", 0, "1.3"},
      {"garbage first\n%PDF-1.7\n", 0, "1.7"},
      // A marker without a version opens with an empty one, as other readers open it.
      {"%PDF-\n", 0, ""},
      {"%PDF-x.y\n", 0, ""},
      {"%PDF-1.2.3\n", 1, ""},
      {"%!PS-Adobe-3.0 no version here\n", 1, ""},
      {"%!PS-Adobe-3.0 PDF-1.3\n%PDF-\n", 0, ""},  // both markers: the PDF one alone decides
      {"hello\n", 1, ""},
  };
  for (const auto& c : cases) {
    // The third argument replaces the file's header line, and the objects and table follow it
    // unchanged.
    TOpened opened(tinypdf::Classic(tinypdf::OnePage(), kTrailer, c.header).Bytes);
    EXPECT_EQ(opened.Reader->Status, c.status) << c.header;
    // Version is only defined for files that opened, so it is checked only for status 0.
    if (c.status == 0) { EXPECT_EQ(opened.Reader->Version, c.version) << c.header; }
  }
}

TEST(SmartReader, DamagedEndOfFileGivesStatus2) {
  const std::string good = tinypdf::Classic(tinypdf::OnePage(), kTrailer).Bytes;
  // Trailer cuts below are built around this offset. startxref + 10 skips "startxref" and its line
  // end, which leaves the offset digits and %%EOF.
  const size_t startxref = good.rfind("startxref");
  // Offset 7 falls inside the header line, where no table starts.
  std::string wrongOffset = good.substr(0, startxref) + "startxref\n7\n%%EOF\n";
  std::string hugeOffset = good.substr(0, startxref) + "startxref\n99999999999999999999999\n%%EOF\n";
  // The first two damaged cases bracket how far back from the end %%EOF is searched for: 600
  // trailing bytes still open, 1100 do not.
  struct {
    const char* name;
    std::string bytes;
    uint8_t status;
  } cases[] = {
      {"intact", good, 0},
      {"short garbage after %%EOF", good + std::string(600, 'x'), 0},
      {"%%EOF too far from the end", good + std::string(1100, 'x'), 2},
      {"no %%EOF", good.substr(0, good.size() - 6), 2},
      {"truncated in the table", good.substr(0, good.find("trailer")) + "\nstartxref\n" +
                                     good.substr(startxref + 10), 2},
      {"cut in half", good.substr(0, good.size() / 2), 2},
      {"startxref 0", good.substr(0, startxref) + "startxref\n0\n%%EOF\n", 2},
      {"startxref into an object", wrongOffset, 2},
      {"startxref past the end", hugeOffset, 2},
      {"no startxref keyword", good.substr(0, startxref) + "\n123\n%%EOF\n", 2},
      {"empty", "", 1},
      {"header only", "%PDF-1.4\n", 2},
  };
  // Each case is read twice, once strictly and once with repair.
  for (const auto& c : cases) {
    // Read strictly, a damaged end gives status 2; with repair, the scan of the file finds the
    // objects of every case that still holds some, and its catalog.
    TOpened strict(c.bytes, false);
    EXPECT_EQ(strict.Reader->Status, c.status) << c.name;
    TOpened repaired(c.bytes);
    // A file that still contains the text of object 1 counts as holding objects. Only these are
    // expected to be recovered, so "empty" keeps status 1 and "header only" keeps status 2 even
    // with repair.
    const bool holdsObjects = c.bytes.find("1 0 obj") != std::string::npos;
    EXPECT_EQ(repaired.Reader->Status, holdsObjects ? 0 : c.status) << c.name;
    // Repaired is set only when repair changed the outcome: objects were there and the strict read
    // failed.
    EXPECT_EQ(repaired.Reader->Repaired, holdsObjects && c.status != 0) << c.name;
    if (holdsObjects) {
      TPDFStructure pool;
      EXPECT_NE(As<TPDFDictionary>(repaired.Reader->TrailerDictionary("Root")), nullptr) << c.name;
    }
    // Every strict failure leaves a warning, even when the repaired read ends with status 0.
    if (c.status != 0) {
      EXPECT_FALSE(repaired.Reader->Warnings.empty()) << c.name;
    }
  }
}

TEST(SmartReader, NewestSectionWinsAndFreeEntriesHideOlderOnes) {
  tinypdf::TFile file = tinypdf::Classic(
      {{1, "<< /Type /Catalog /Pages 2 0 R >>"}, {2, "<< /Type /Pages /Kids [] /Count 0 >>"},
       {4, "(old four)"}, {5, "(old five)"}},
      "<< /Size 6 /Root 1 0 R >>");
  // The first section's offset becomes /Prev of the second, chaining the newer section to the
  // older one.
  int64_t first = file.XRef;
  // After the clear, only object 4 gets a new offset. The newer section lists 0, 4 and 5, and the
  // test expects object 5 to read as gone, so that entry hides the older (old five).
  file.Offsets.clear();
  tinypdf::AppendObjects(file, {{4, "(new four)"}});
  tinypdf::AppendClassicSection(file, {0, 4, 5}, "<< /Size 6 /Root 1 0 R /Prev " + std::to_string(first) + " >>");
  tinypdf::AppendEnd(file, file.XRef);
  TOpened opened(file.Bytes);
  TSmartPDFReader& reader = *opened.Reader;
  ASSERT_EQ(reader.Status, 0);
  EXPECT_EQ(Text(reader.FetchObject(4)), Printed("(new four)"));
  EXPECT_EQ(reader.FetchObject(5), nullptr);
  EXPECT_EQ(Text(reader.FetchObject(1)), Printed("<</Type/Catalog/Pages 2 0 R>>"));
  // One trailer is kept per section read, here the newest and the one reached through /Prev.
  EXPECT_EQ(reader.Trailers.size(), 2u);
  // /Size 6 in both trailers gives numbers 0 to 5, even though object 5 no longer resolves.
  EXPECT_EQ(reader.MaxObjectNumber(), 5);
}

TEST(SmartReader, DamagedOlderSectionFailsTheWholeFile) {
  tinypdf::TFile file = tinypdf::Classic(tinypdf::OnePage(), kTrailer + " ");
  file.Offsets.clear();
  // /Prev 30 lands past the header, inside the object text, where no section starts. So only the
  // older section is damaged, and the strict read still fails as a whole.
  tinypdf::AppendClassicSection(file, {0}, "<< /Size 4 /Root 1 0 R /Prev 30 >>");
  tinypdf::AppendEnd(file, file.XRef);
  EXPECT_EQ(TOpened(file.Bytes, false).Reader->Status, 2);
  // /Prev 0 names no section either.
  const std::string prevZero = tinypdf::Classic(tinypdf::OnePage(), "<< /Size 4 /Root 1 0 R /Prev 0 >>").Bytes;
  EXPECT_EQ(TOpened(prevZero, false).Reader->Status, 2);
  // Repaired, both read in full from a scan of their objects.
  for (const std::string& bytes : {file.Bytes, prevZero}) {
    TOpened repaired(bytes);
    EXPECT_EQ(repaired.Reader->Status, 0);
    EXPECT_TRUE(repaired.Reader->Repaired);
    // The scan finds objects 1 to 3 of OnePage, whatever the tables said.
    EXPECT_EQ(repaired.Reader->MaxObjectNumber(), 3);
  }
}

TEST(SmartReader, PrevLoopsEndAtASectionAlreadyRead) {
  // Two sections that name each other, and one that names itself.
  tinypdf::TFile file;
  file.Bytes = "%PDF-1.4\n";
  tinypdf::AppendObjects(file, tinypdf::OnePage());
  const int64_t firstAt = static_cast<int64_t>(file.Bytes.size());
  // The ten blanks reserve room for an offset that is not known until the second section is
  // written.
  const std::string pad = "          ";  // room for the second section's offset, filled in below
  tinypdf::AppendClassicSection(file, {0, 1, 2, 3}, "<< /Size 4 /Root 1 0 R /Prev " + pad + " >>");
  file.Offsets.clear();
  // The second section points back at the first, and the first will point at the second, which
  // closes the loop.
  tinypdf::AppendClassicSection(file, {0}, "<< /Size 4 /Root 1 0 R /Prev " + std::to_string(firstAt) + " >>");
  const int64_t secondAt = file.XRef;
  std::string secondText = std::to_string(secondAt);
  // Only the first digits of the blanks are overwritten and the length stays the same, so every
  // offset written after them remains valid.
  file.Bytes.replace(file.Bytes.find(pad), secondText.size(), secondText);
  tinypdf::AppendEnd(file, secondAt);
  TOpened looped(file.Bytes);
  EXPECT_EQ(looped.Reader->Status, 0);
  // Each section is read once. The walk stops when /Prev names a section already read, instead of
  // looping.
  EXPECT_EQ(looped.Reader->Trailers.size(), 2u);
  // Object 3 is listed only in the first section, so finding it shows that the first section was
  // read in full.
  EXPECT_NE(looped.Reader->FetchObject(3), nullptr);

  tinypdf::TFile self;
  self.Bytes = "%PDF-1.4\n";
  tinypdf::AppendObjects(self, tinypdf::OnePage());
  // The offset is taken before the section is appended, so its /Prev names the section itself.
  const int64_t at = static_cast<int64_t>(self.Bytes.size());
  tinypdf::AppendClassicSection(self, {0, 1, 2, 3}, "<< /Size 4 /Root 1 0 R /Prev " + std::to_string(at) + " >>");
  tinypdf::AppendEnd(self, at);
  EXPECT_EQ(TOpened(self.Bytes).Reader->Status, 0);
}

// Each case writes the same objects through a cross-reference stream of different widths. This
// checks that entries are decoded correctly however many bytes each field takes.
TEST(SmartReader, CrossReferenceStreamsOfEveryFieldWidth) {
  // Field widths from 1 to 8 bytes, with and without /Index.
  struct {
    std::array<int, 3> w;
    std::string index;  // text of /Index, or empty
    int below = 0;      // rows first of a subsection that starts below 0 (read past)
  } cases[] = {
      {{1, 2, 1}, ""}, {{1, 3, 1}, ""}, {{1, 4, 2}, ""}, {{2, 5, 2}, ""}, {{1, 8, 1}, ""},
      {{1, 2, 1}, "[0 4 9 1]"}, {{0, 4, 1}, ""}, {{1, 2, 1}, "[-2 2 0 4 9 1]", 2},
  };
  for (const auto& c : cases) {
    tinypdf::TFile file;
    file.Bytes = "%PDF-1.5\n";
    tinypdf::AppendObjects(file, tinypdf::OnePage());
    tinypdf::AppendObjects(file, {{9, "(nine)"}});
    // The subsection below 0 gets `below` rows of type 1 at offset 7, inside the header. The test
    // expects them to be skipped without causing repair.
    std::vector<std::array<uint64_t, 3>> rows(static_cast<size_t>(c.below), {1, 7, 0});
    // With a type-field width of 0 the stream lists only objects 1 to 3 through /Index [1 3], so
    // the free head and object 9 get no rows.
    if (c.w[0] != 0) rows.push_back({0, 0, 255});
    for (int n : {1, 2, 3}) rows.push_back({1, static_cast<uint64_t>(file.Offsets[n]), 0});
    // Without /Index the rows run from 0 upward, so numbers 4 to 8 need free rows to put object 9
    // at row 9. With "[0 4 9 1]", object 9 follows object 3 directly.
    if (c.index.empty()) {
      for (int n = 4; n < 9; ++n) rows.push_back({0, 0, 0});
    }
    if (c.w[0] != 0) rows.push_back({1, static_cast<uint64_t>(file.Offsets[9]), 0});
    std::string extra = "/Root 1 0 R /Size 10";
    if (!c.index.empty()) extra += " /Index " + c.index;
    if (c.w[0] == 0) extra = "/Root 1 0 R /Size 4 /Index [1 3]";  // type 1 implied
    // The stream itself is object 10, which is why /Size is 10 when the objects run up to 9.
    tinypdf::AppendXRefStream(file, 10, rows, c.w, extra);
    TOpened opened(file.Bytes);
    // The label joins the three widths into digits, so {1, 2, 1} shows as 121, followed by the
    // /Index text.
    SCOPED_TRACE(std::to_string(c.w[0] * 100 + c.w[1] * 10 + c.w[2]) + " " + c.index);
    ASSERT_EQ(opened.Reader->Status, 0);
    EXPECT_EQ(Text(opened.Reader->FetchObject(3)), Printed("<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]>>"));
    if (c.w[0] != 0) { EXPECT_EQ(Text(opened.Reader->FetchObject(9)), Printed("(nine)")); }
    // If any entry had pointed somewhere wrong, the reader would have fallen back to a scan and
    // set Repaired.
    EXPECT_FALSE(opened.Reader->Repaired);  // every entry led to its object
  }
}

// A lone CR after "stream" ends the keyword's line, for a cross-reference stream as for any
// other stream: its data begin right after the CR.
TEST(SmartReader, CrossReferenceStreamDataAfterALoneCR) {
  tinypdf::TFile file;
  file.Bytes = "%PDF-1.5\n";
  tinypdf::AppendObjects(file, tinypdf::OnePage());
  std::vector<std::array<uint64_t, 3>> rows = {{0, 0, 255}};
  for (int n : {1, 2, 3}) rows.push_back({1, static_cast<uint64_t>(file.Offsets[n]), 0});
  tinypdf::AppendXRefStream(file, 4, rows, {1, 2, 1}, "/Root 1 0 R /Size 4");
  // The last ">>\nstream\n" in the file belongs to the cross-reference stream just appended.
  const size_t keyword = file.Bytes.rfind(">>\nstream\n");
  ASSERT_NE(keyword, std::string::npos);
  // Offset 9 from the match is the LF after "stream" (">>\n" is 3 bytes, "stream" is 6). Swapping
  // it for CR keeps every length and offset the same.
  file.Bytes[keyword + 9] = '\r';
  TOpened opened(file.Bytes);
  ASSERT_EQ(opened.Reader->Status, 0);
  EXPECT_EQ(Text(opened.Reader->FetchObject(3)), Printed("<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]>>"));
}

TEST(SmartReader, ObjectStreamMembersAndTheirFaults) {
  // Object stream 5 holds 3 and 4; then stream 6 holds 7 with its offsets outside the data,
  // stream 8 claims a number that is not the one asked for, and 11 lists itself as its own stream.
  auto objstm = [](int num, const std::string& head, const std::string& body, int n) {
    // /First equals the length of the header pairs, so member offsets count from the first byte
    // after them. /Length covers the header and the body together.
    return tinypdf::TObject{num, "<< /Type /ObjStm /N " + std::to_string(n) + " /First " +
                                     std::to_string(head.size()) + " /Length " +
                                     std::to_string(head.size() + body.size()) + " >>\nstream\n" + head + body +
                                     "\nendstream"};
  };
  tinypdf::TFile file;
  file.Bytes = "%PDF-1.5\n";
  tinypdf::AppendObjects(file, {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                                objstm(5, "3 0 4 60 ", "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 20] >>       (four)", 2),
                                objstm(6, "7 500 ", "(seven)", 1),
                                objstm(8, "12 0 ", "(twelve)", 1)});
  // Rows by object number: 3 and 4 sit at indices 0 and 1 of stream 5, 7 is in stream 6, and 9 is
  // at index 0 of stream 8. Object 10 asks for index 7 of stream 5, which has only 2 members, and
  // object 11 names itself as its stream. The cross-reference stream is object 12.
  std::vector<std::array<uint64_t, 3>> rows = {
      {0, 0, 255}, {1, (uint64_t)file.Offsets[1], 0}, {1, (uint64_t)file.Offsets[2], 0}, {2, 5, 0}, {2, 5, 1},
      {1, (uint64_t)file.Offsets[5], 0}, {1, (uint64_t)file.Offsets[6], 0}, {2, 6, 0}, {1, (uint64_t)file.Offsets[8], 0},
      {2, 8, 0}, {2, 5, 7}, {2, 11, 0}};
  tinypdf::AppendXRefStream(file, 12, rows, {1, 2, 1}, "/Root 1 0 R /Size 12");
  TOpened opened(file.Bytes);
  TSmartPDFReader& reader = *opened.Reader;
  ASSERT_EQ(reader.Status, 0);
  EXPECT_TRUE(reader.IsCompressed(4));
  // For a compressed object, the third field of its row is its index within the stream and is
  // reported as the generation.
  EXPECT_EQ(reader.GetGeneration(4), 1);  // its index in the stream
  EXPECT_EQ(Text(reader.FetchObject(3)), Printed("<</Type/Page/Parent 2 0 R/MediaBox[0 0 10 20]>>"));
  EXPECT_EQ(Text(reader.FetchObject(4)), Printed("(four)"));
  EXPECT_EQ(reader.FetchObject(7), nullptr);   // offset outside the data
  EXPECT_EQ(reader.FetchObject(9), nullptr);   // the stream holds 12 at that index
  EXPECT_EQ(reader.FetchObject(10), nullptr);  // index beyond /N
  EXPECT_EQ(reader.FetchObject(11), nullptr);  // its own object stream
}

TEST(SmartReader, StreamDataStartAndLength) {
  // The cases show the rule. When /Length is absent, negative or by a reference that resolves,
  // data ending at /Length is accepted only if endstream follows. Otherwise the data run up to
  // endstream and keep the line end before it, as in "abc\n".
  struct {
    const char* name;
    std::string body;
    std::string data;  // "<dict>" when the object is its dictionary alone
  } cases[] = {
      {"LF", "<< /Length 3 >>\nstream\nabc\nendstream", "abc"},
      {"CR LF", "<< /Length 3 >>\nstream\r\nabc\nendstream", "abc"},
      {"lone CR", "<< /Length 3 >>\nstream\rabc\nendstream", "abc"},
      {"no line end", "<< /Length 3 >>\nstream abc\nendstream", " abc\n"},  // data right after the keyword
      {"blanks before the line end", "<< /Length 3 >>\nstream  \r\nabc\nendstream", "abc"},
      {"no /Length", "<< >>\nstream\nabc\nendstream", "abc\n"},  // up to endstream
      {"negative /Length", "<< /Length -4 >>\nstream\nabc\r\nendstream", "abc\r\n"},
      {"/Length too short", "<< /Length 2 >>\nstream\nabc\nendstream", "abc\n"},
      {"/Length by reference, wrong", "<< /Length 4 0 R >>\nstream\nabcdef\nendstream", "abcdef\n"},
      {"/Length by reference", "<< /Length 4 0 R >>\nstream\nabcde\nendstream", "abcde"},
      {"/Length past the text", "<< /Length 300 >>\nstream\nabc\nendstream", "abc\n"},
      {"no endstream", "<< /Length 3 >>\nstream\nabc", "abc"},
      {"a name holding 'stream'", "<< /S /application#2Foctet-stream /Length 2 >>\nstream\nxy\nendstream", "xy"},
      {"comment after the dictionary", "<< /Length 2 >> % c\n stream\nxy\nendstream", "xy"},
      {"no keyword", "<< /A (stream) >>", "<dict>"},
  };
  for (const auto& c : cases) {
    // Object 4 holds 5, the value of "/Length 4 0 R". That is right for "abcde" and one byte short
    // for "abcdef".
    TOpened opened(tinypdf::Classic({{1, "<< /Type /Catalog >>"}, {3, c.body}, {4, "5"}},
                                    "<< /Size 5 /Root 1 0 R >>").Bytes);
    ASSERT_EQ(opened.Reader->Status, 0) << c.name;
    TPDFStructure pool;
    TPDFObject* object = opened.Reader->FetchObject(3, &pool);
    // "<dict>" marks the case where the object text has no stream keyword, so a plain dictionary
    // is expected.
    if (c.data == "<dict>") {
      EXPECT_NE(As<TPDFDictionary>(object), nullptr) << c.name;
    } else {
      ASSERT_NE(As<TPDFStream>(object), nullptr) << c.name;
      EXPECT_EQ(As<TPDFStream>(object)->Data, c.data) << c.name;
    }
  }
}

TEST(SmartReader, ObjectsLongerThanFiveMiBAreReadWhole) {
  // The data are 6 MiB plus 17 bytes, more than 5 MiB. Object 3 after them checks that reading
  // continues past a long object.
  std::string big(6 * 1024 * 1024 + 17, 'z');
  TOpened opened(tinypdf::Classic({{1, "<< /Type /Catalog >>"},
                                   {2, "<< /Length " + std::to_string(big.size()) + " >>\nstream\n" + big +
                                           "\nendstream"},
                                   {3, "(after)"}},
                                  "<< /Size 4 /Root 1 0 R >>").Bytes);
  ASSERT_EQ(opened.Reader->Status, 0);
  TPDFStructure pool;
  TPDFStream* stream = As<TPDFStream>(opened.Reader->FetchObject(2, &pool));
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->Data.size(), big.size());
  EXPECT_EQ(Text(opened.Reader->FetchObject(3, &pool)), Printed("(after)"));
}

TEST(SmartReader, FetchesOutsideTheTableGiveNone) {
  TOpened opened(tinypdf::Classic(tinypdf::OnePage(), kTrailer).Bytes);
  TSmartPDFReader& reader = *opened.Reader;
  // The list covers a negative number, the free head 0, the first number at /Size, and numbers far
  // beyond it.
  for (int32_t n : {-1, 0, 4, 1000000, INT32_MAX}) {
    EXPECT_EQ(reader.FetchObject(n), nullptr) << n;
    EXPECT_EQ(reader.GetGeneration(n), 0) << n;
    EXPECT_FALSE(reader.IsCompressed(n)) << n;
  }
}

TEST(SmartReader, HugeSubsectionNumbersDoNotGrowTheTable) {
  tinypdf::TFile file = tinypdf::Classic(tinypdf::OnePage(), kTrailer);
  // Eight characters, "xref\n0 4", are replaced, so the subsection now claims to start near
  // INT32_MAX. The table's size must still stay within kMaxObjectNumber.
  file.Bytes.replace(file.Bytes.find("xref\n0 4"), 8, "xref\n2147483000 4");
  TOpened opened(file.Bytes);
  EXPECT_LE(opened.Reader->MaxObjectNumber(), TSmartPDFReader::kMaxObjectNumber);
}

TEST(SmartReader, TrailerLookUpsReachOlderTrailers) {
  tinypdf::TFile file = tinypdf::Classic(
      {{1, "<< /Type /Catalog >>"}, {2, "<< /Title (t) >>"}}, "<< /Size 3 /Root 1 0 R /Info 2 0 R /ID [(a) (b)] >>");
  int64_t first = file.XRef;
  file.Offsets.clear();
  // The newer trailer has no /Root, /Info or /ID. Lookups must fall through to the older trailer
  // named by /Prev.
  tinypdf::AppendClassicSection(file, {0}, "<< /Size 3 /Prev " + std::to_string(first) + " >>");
  tinypdf::AppendEnd(file, file.XRef);
  TOpened opened(file.Bytes);
  TSmartPDFReader& reader = *opened.Reader;
  ASSERT_EQ(reader.Status, 0);
  ASSERT_NE(reader.TrailerReference("Info"), nullptr);
  EXPECT_EQ(reader.TrailerReference("Info")->ObjNum, 2);
  EXPECT_EQ(Text(reader.TrailerDictionary("Info")), Printed("<</Title(t)>>"));
  // /Size exists but holds a number, and TrailerDictionary returns only dictionaries.
  EXPECT_EQ(reader.TrailerDictionary("Size"), nullptr);  // not a dictionary

  platform::TClock fixed;
  fixed.LocalNow = [] { return platform::TDateTime{2024, 1, 2, 3, 4, 5, 0}; };
  fixed.TickMilliseconds = [] { return uint64_t{42}; };
  // The fixed clock is in place only around CopyTrailer, which makes the new identifier. The old
  // clock is restored before any ASSERT can end the test early.
  platform::TClock old = platform::SetClock(fixed);
  const std::string before = reader.Trailer->ToText();
  TPDFStructure pool;
  std::string fileID;
  const TPDFDictionary* trailer = reader.CopyTrailer(pool, fileID);
  platform::SetClock(old);
  ASSERT_NE(trailer, nullptr);
  EXPECT_EQ(reader.Trailer->ToText(), before);  // the reader's own trailer is left as read
  // Newest trailer had no /ID: both elements are one new 32-digit identifier in hex form.
  std::string text = trailer->ToText();
  // The copy merges the trailers: /Prev is dropped, /Size comes from the newest trailer, and /Info
  // and /Root come from the older one.
  EXPECT_EQ(text.find("/Prev"), std::string::npos);
  EXPECT_NE(text.find("/Size 3"), std::string::npos);
  EXPECT_NE(text.find("/Info 2 0 R"), std::string::npos);
  EXPECT_NE(text.find("/Root 1 0 R"), std::string::npos);
  const TPDFArray* ids = As<TPDFArray>(trailer->GetValue("ID"));
  ASSERT_NE(ids, nullptr);
  ASSERT_EQ(ids->Count(), 2);
  EXPECT_EQ(ids->GetItem(0), ids->GetItem(1));
  // 16 bytes print as the 32 hex digits mentioned above.
  EXPECT_EQ(As<TPDFString>(ids->GetItem(0))->Value.size(), 16u);
  EXPECT_EQ(As<TPDFString>(ids->GetItem(0))->IsHex, 1);
  // fileID returns the first element of /ID as placed in the copy.
  EXPECT_EQ(fileID, As<TPDFString>(ids->GetItem(0))->Value);
}

TEST(SmartReader, CopyTrailerKeepsTheFirstIdentifier) {
  // This case keeps an existing /ID. The first element survives, and the second is replaced with a
  // new 16-byte value.
  TOpened good(tinypdf::Classic(tinypdf::OnePage(), "<< /Size 4 /Root 1 0 R /ID [(first) (second)] >>").Bytes);
  TPDFStructure pool;
  std::string fileID;
  const TPDFDictionary* trailer = good.Reader->CopyTrailer(pool, fileID);
  ASSERT_NE(trailer, nullptr);
  const TPDFArray* ids = As<TPDFArray>(trailer->GetValue("ID"));
  ASSERT_NE(ids, nullptr);
  EXPECT_EQ(As<TPDFString>(ids->GetItem(0))->Value, "first");
  EXPECT_EQ(As<TPDFString>(ids->GetItem(1))->Value.size(), 16u);
  EXPECT_EQ(fileID, "first");
}

TEST(SmartReader, FixturesOpenWithTheirVersions) {
  struct {
    const char* file;
    const char* version;
    // -1 skips the object-count check for fixtures whose count is not pinned here.
    int32_t maxObject;
  } cases[] = {
      {"da_classic.pdf", "1.4", 7}, {"da_tree.pdf", "1.4", 12},  {"da_update.pdf", "1.4", 8},
      {"da_hybrid.pdf", "1.4", 6},  {"da_wide.pdf", "1.5", 4},   {"da_objstm.pdf", "1.5", -1},
      {"da_linearized.pdf", "1.4", -1},
  };
  for (const auto& c : cases) {
    TOpened opened(testsupport::ReadFile(testsupport::DataPath(c.file)));
    ASSERT_EQ(opened.Reader->Status, 0) << c.file;
    EXPECT_EQ(opened.Reader->Version, c.version) << c.file;
    if (c.maxObject >= 0) { EXPECT_EQ(opened.Reader->MaxObjectNumber(), c.maxObject) << c.file; }
  }
}

TEST(SmartReader, HybridFileTakesTheObjectsItsStreamLists) {
  TOpened opened(testsupport::ReadFile(testsupport::DataPath("da_hybrid.pdf")));
  TSmartPDFReader& reader = *opened.Reader;
  ASSERT_EQ(reader.Status, 0);
  // The classic table leaves 3 and 4 out; the /XRefStm stream has them in object stream 5.
  EXPECT_TRUE(reader.IsCompressed(3));
  EXPECT_EQ(Text(reader.FetchObject(4)), Printed("<</Type/Page/Parent 2 0 R/MediaBox[0 0 420 595]>>"));
  EXPECT_EQ(reader.Trailers.size(), 1u);  // the stream adds entries, not a trailer

  // A table that lists them as free (for readers of tables alone) does not hide them.
  TOpened listed(testsupport::ReadFile(testsupport::DataPath("doc_hybrid.pdf")));
  ASSERT_EQ(listed.Reader->Status, 0);
  // Object 5 is found compressed through the /XRefStm entries, even though the classic table lists
  // it as free.
  EXPECT_TRUE(listed.Reader->IsCompressed(5));
  EXPECT_EQ(Text(listed.Reader->FetchObject(5)), Printed("[0 0 210 297]"));
  EXPECT_EQ(Text(listed.Reader->FetchObject(6)), Printed("<</ProcSet[/PDF]>>"));
  EXPECT_EQ(listed.Reader->FetchObject(4), nullptr);
}

TEST(SmartReader, UpdateChangesAndFreesObjects) {
  // In this fixture the update frees object 7, rewrites page 4's /MediaBox and replaces the /Info
  // title.
  TOpened opened(testsupport::ReadFile(testsupport::DataPath("da_update.pdf")));
  TSmartPDFReader& reader = *opened.Reader;
  ASSERT_EQ(reader.Status, 0);
  EXPECT_EQ(reader.FetchObject(7), nullptr);
  EXPECT_EQ(Text(reader.FetchObject(4)), Printed("<</Type/Page/Parent 2 0 R/MediaBox[0 0 300 400]>>"));
  EXPECT_EQ(Text(reader.TrailerDictionary("Info")), Printed("<</Title(Updated)>>"));
}
