// The document writer: table shape, objects copied from the loaded file, objects from object
// streams, the trailer, and the swap file used while encrypting.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>

#include "DocTestPdf.h"
#include "TestSupport.h"
#include "pdf/document/uPDFDocument.h"

using doctest_pdf::Load;
using doctest_pdf::MakePdf;

namespace {

// The function counts non-overlapping matches by measuring the distance from the first regex
// iterator to the end iterator.
size_t Count(const std::string& text, const std::regex& pattern) {
  return static_cast<size_t>(std::distance(std::sregex_iterator(text.begin(), text.end(), pattern), std::sregex_iterator()));
}

}  // namespace

TEST(Writer, TableCoversEveryNumberUpToTheHighest) {
  // With objects 1, 2 and 5, the table must run from 0 to 5: six entries, with 3 and 4 free.
  auto doc = Load(MakePdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                           {2, "<< /Type /Pages /Count 0 /Kids [] >>"},
                           {5, "(five)"}}));
  ASSERT_NE(doc, nullptr);
  const std::string out = doc->SaveToString();
  // If "\nxref\n" is missing, rfind returns npos and adding 1 wraps to 0, which the next line
  // rejects.
  const size_t xref = out.rfind("\nxref\n") + 1;
  ASSERT_NE(xref, 0u);
  const std::string table = out.substr(xref, out.find("trailer", xref) - xref);
  EXPECT_EQ(table.substr(0, 9), "xref\n0 6\n");
  // The 9 bytes of "xref\n0 6\n" plus 6 entries of 20 bytes make 129.
  EXPECT_EQ(table.size(), 9 + 6 * 20u);
  // The writer ends entries with a space and a line feed, while TTestPdf uses carriage return and
  // line feed. Both are 20 bytes.
  EXPECT_EQ(table.substr(9, 20), "0000000000 65535 f \n");
  // Numbers without an object are free; the others point at their "n 0 obj".
  EXPECT_EQ(table.substr(9 + 3 * 20, 20), "0000000000 00000 f \n");
  EXPECT_EQ(table.substr(9 + 4 * 20, 20), "0000000000 00000 f \n");
  // The first 10 characters of entry 5 are its offset, which must land on "5 0 obj".
  const int64_t five = std::stoll(table.substr(9 + 5 * 20, 10));
  EXPECT_EQ(out.substr(static_cast<size_t>(five), 7), "5 0 obj");
  EXPECT_NE(out.find("/Size 6"), std::string::npos);
  EXPECT_EQ(out.substr(out.size() - 6), "%%EOF\n");
  // Never-loaded objects are copied as they were, and the result loads again.
  EXPECT_NE(out.find("5 0 obj\n(five)\nendobj\n"), std::string::npos);
  EXPECT_NE(Load(out), nullptr);
}

// Numbers far above the others are listed in subsections of their own, so the table (and
// the memory to make it) follows the objects, not the highest number.
TEST(Writer, FarNumbersGetSubsectionsOfTheirOwn) {
  // Objects 1, 2 and 4 go through Obj. The far objects are appended as raw text so they stay out
  // of Offsets. Finish is not used, because Table would write one entry for every number up to
  // 2,000,000,000.
  doctest_pdf::TTestPdf pdf;
  pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>").Obj(2, "<< /Type /Pages /Count 0 /Kids [] >>").Obj(4, "(four)");
  std::map<int32_t, int64_t> far;
  for (const auto& [number, body] : std::vector<std::pair<int32_t, std::string>>{
           {7000000, "(far)"}, {7000001, "(next)"}, {2000000000, "(top)"}}) {
    far[number] = static_cast<int64_t>(pdf.Text.size());
    pdf.Text += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
  }
  const int64_t tableAt = static_cast<int64_t>(pdf.Text.size());
  pdf.Text += "xref\n0 5\n" + pdf.Entry(0, 65535, 'f') + pdf.Entry(pdf.Offsets[1], 0, 'n') +
              pdf.Entry(pdf.Offsets[2], 0, 'n') + pdf.Entry(0, 0, 'f') + pdf.Entry(pdf.Offsets[4], 0, 'n') +
              "7000000 2\n" + pdf.Entry(far[7000000], 0, 'n') + pdf.Entry(far[7000001], 0, 'n') +
              "2000000000 1\n" + pdf.Entry(far[2000000000], 0, 'n');
  pdf.Trailer("/Size 2000000001 /Root 1 0 R", tableAt);
  auto doc = Load(pdf.Text);
  ASSERT_NE(doc, nullptr);
  const std::string out = doc->SaveToString();
  ASSERT_FALSE(out.empty());
  // A single subsection up to 2,000,000,000 would need about 40 GB at 20 bytes per entry. Under
  // 2000 bytes means only the listed numbers were written.
  EXPECT_LT(out.size(), 2000u);
  const size_t xref = out.rfind("\nxref\n") + 1;
  const std::string table = out.substr(xref, out.find("trailer", xref) - xref);
  // This matches subsection headers only. An entry line has " f " or " n " after its two numbers,
  // so it never matches. The "\n0 5\n" after "xref" does.
  const std::regex heads("\n(\\d+) (\\d+)\n");
  std::vector<std::string> found;
  for (auto it = std::sregex_iterator(table.begin(), table.end(), heads); it != std::sregex_iterator(); ++it)
    found.push_back((*it)[1].str() + " " + (*it)[2].str());
  EXPECT_EQ(found, (std::vector<std::string>{"0 5", "7000000 2", "2000000000 1"}));
  EXPECT_NE(out.find("/Size 2000000001"), std::string::npos);
  auto again = Load(out);
  ASSERT_NE(again, nullptr);
  for (const auto& [number, text] : std::vector<std::pair<int32_t, std::string>>{
           {4, "(four)"}, {7000000, "(far)"}, {7000001, "(next)"}, {2000000000, "(top)"}}) {
    TPDFIndObj* object = again->FindObject(number, 0);
    ASSERT_NE(object, nullptr) << number;
    EXPECT_NE(again->RawText(object).find(text), std::string::npos) << number;
  }
  // Number 3 was free in the input and is still absent after the rewrite.
  EXPECT_EQ(again->FindObject(3, 0), nullptr);
}

TEST(Writer, ObjectStreamsAndHybridTrailers) {
  // These fixtures hold object streams, cross-reference streams or hybrid trailers. The written
  // file must use one classic table, with no /XRefStm and no /Prev chain, and keep the page count.
  for (const char* name : {"da_objstm.pdf", "doc_hybrid.pdf", "da_hybrid.pdf", "doc_xrefstream.pdf"}) {
    SCOPED_TRACE(name);
    TPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromString(testsupport::ReadFile(testsupport::DataPath(name))));
    const std::string out = doc.SaveToString();
    // Every object written ends with "endobj", objects taken from object streams included.
    EXPECT_EQ(Count(out, std::regex("\\d+ \\d+ obj\\s")), Count(out, std::regex("endobj")));
    const std::string trailer = out.substr(out.rfind("trailer"));
    EXPECT_EQ(trailer.find("/XRefStm"), std::string::npos);
    EXPECT_EQ(trailer.find("/Prev"), std::string::npos);
    TPDFDocument again;
    ASSERT_TRUE(again.LoadFromString(out));
    EXPECT_EQ(again.PageTree->GetPageCount(), doc.PageTree->GetPageCount());
  }
}

// Objects 3 and 5 are 3002-byte strings and object 4 is short. The swap file is set before
// encrypting, so encryption can place the long objects there.
TEST(Writer, SwapFileHoldsLongObjectsWhileEncrypting) {
  const std::string dir = testsupport::TempDir("writer_swap");
  const std::string swap = dir + "/swap.bin";
  const std::string longText = "(" + std::string(3000, 'x') + ")";
  TPDFDocument doc;
  ASSERT_TRUE(doc.LoadFromString(MakePdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                          {2, "<< /Type /Pages /Count 0 /Kids [] >>"},
                                          {3, longText},
                                          {4, "(short)"},
                                          {5, longText}})));
  ASSERT_TRUE(doc.SetSwapFile(swap));
  ASSERT_TRUE(doc.EncryptDocument("owner", "user", TNewEncryption::RC4_128, 15, 15));
  // Long objects are records of the swap file, short ones stay in memory; both read back
  // whatever the order asked.
  EXPECT_TRUE(doc.FindObject(5, 0)->InTempFile);
  EXPECT_TRUE(doc.FindObject(3, 0)->InTempFile);
  EXPECT_FALSE(doc.FindObject(4, 0)->InTempFile);
  EXPECT_EQ(doc.ReadSwapRecord(5).substr(0, 8), "5 0 obj\n");
  EXPECT_EQ(doc.ReadSwapRecord(3).substr(0, 8), "3 0 obj\n");
  // Object 4 stayed in memory, so it has no record in the swap file and reads back empty.
  EXPECT_EQ(doc.ReadSwapRecord(4), "");
  // There are two records, each holding more than 3000 bytes of string, hence more than 6000
  // bytes.
  EXPECT_GT(std::filesystem::file_size(swap), 6000u);

  const std::string out = doc.SaveToString();
  // The same document object is reloaded from its own output, which replaces its state.
  ASSERT_TRUE(doc.LoadFromString(out));
  EXPECT_FALSE(std::filesystem::exists(swap));  // the reload deletes it
  EXPECT_EQ(doc.SecurityKind(), TSecurityKind::Standard);
  // Object 3 can only be decrypted once the user password has been accepted. Decrypting it must
  // return the original 3000 'x' characters.
  doc.RememberPassword("user");
  ASSERT_TRUE(doc.AcceptedPassword().has_value());
  TPDFIndObj* three = doc.FindObject(3, 0);
  doc.DecryptObject(three);
  ASSERT_NE(As<TPDFString>(three->Value), nullptr);
  EXPECT_EQ(As<TPDFString>(three->Value)->Value, std::string(3000, 'x'));
}
