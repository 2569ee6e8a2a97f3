// Copies lose nothing: encrypting, decrypting and saving a file give back every object of the
// source (judged through pikepdf's reading of both files), the copy moves an object's bytes
// as they are, and a copy that cannot be told whole, or whose source changed while it was
// read, replaces nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "TestSupport.h"
#include "pdf/facade/uNorvex.h"
#include "pdf/smartaccess/uPDFSmartAccess.h"
#include "../smartaccess/TinyPdf.h"

namespace {

using testsupport::DataPath;
using testsupport::Quote;
using testsupport::ReadFile;
using testsupport::Run;
using testsupport::WriteFile;

constexpr int32_t kAllRights = 0x3200FF;

// Every object of first is in second with the same value (see tests/support/same_objects.py).
void ExpectSameObjects(const std::string& first, const std::string& firstPassword, const std::string& second,
                       const std::string& secondPassword, const std::string& infoMayChange = "") {
  std::string out;
  EXPECT_TRUE(testsupport::SameObjects(first, firstPassword, second, secondPassword, infoMayChange, &out))
      << second << ":\n" << out;
}

void ExpectQpdfClean(const std::string& file, const std::string& password) {
  std::string out;
  const int rc = Run("qpdf --check --password=" + Quote(password) + " " + Quote(file) + " 2>&1", &out);
  EXPECT_TRUE(rc == 0 && out.find("No syntax or stream encoding errors found") != std::string::npos)
      << file << " with '" << password << "':\n" << out;
}

std::string Header(const std::string& file) {
  const std::string bytes = ReadFile(file);
  return bytes.substr(0, bytes.find('\n'));
}

// A source and the header of every copy of it.
struct TLosslessCase {
  const char* File;
  const char* Header;
};

const TLosslessCase kLosslessCases[] = {
    {"copy_comment_indent.pdf", "%PDF-1.4"},   // comments followed by indented lines
    {"copy_trailer_comment.pdf", "%PDF-1.4"},  // a comment line inside the trailer
    {"copy_long_reals.pdf", "%PDF-1.4"},       // reals with more than four decimals
    {"copy_string_escapes.pdf", "%PDF-1.4"},   // \i, \8, octal and line-end escapes
    {"copy_plus_numbers.pdf", "%PDF-1.4"},     // +5
    {"copy_attachment.pdf", "%PDF-1.4"},       // /Subtype /application#2Foctet-stream
    {"copy_bad_length.pdf", "%PDF-1.4"},       // /Length wrong, missing, indirect
    {"copy_version13.pdf", "%PDF-1.4"},        // raised to the version encryption needs
    {"copy_version17.pdf", "%PDF-1.7"},
    {"da_objstm.pdf", "%PDF-1.5"},             // objects in object streams
    {"da_hybrid.pdf", "%PDF-1.5"},             // a 1.4 file whose object streams the copy keeps
};

class LosslessCopies : public testing::TestWithParam<TLosslessCase> {};

TEST_P(LosslessCopies, EncryptDecryptAndSaveKeepEveryObject) {
  REQUIRE_TOOL("qpdf");
  if (!testsupport::HavePikepdf()) GTEST_SKIP() << "pikepdf not found";
  const TLosslessCase& c = GetParam();
  const std::string dir = testsupport::TempDir("lossless-" + testsupport::FixtureName(c.File));
  const std::string source = DataPath(c.File);
  TNorvex library;
  for (int32_t strength : {0, 1}) {
    const std::string encrypted = dir + "/e" + std::to_string(strength) + ".pdf";
    ASSERT_EQ(library.EncryptFile(source, encrypted, "o", "u", strength, kAllRights), 1) << library.LastErrorCode();
    EXPECT_EQ(Header(encrypted), c.Header);
    ExpectSameObjects(source, "", encrypted, "u");
    ExpectQpdfClean(encrypted, "u");
    ExpectQpdfClean(encrypted, "o");
  }
  const std::string decrypted = dir + "/d.pdf";
  ASSERT_EQ(library.DecryptFile(dir + "/e1.pdf", decrypted, "u"), 1) << library.LastErrorCode();
  EXPECT_EQ(Header(decrypted), c.Header);
  ExpectSameObjects(source, "", decrypted, "");

  // Saving with a new author changes the information dictionary and nothing else.
  const std::string saved = dir + "/s.pdf";
  ASSERT_EQ(library.LoadFromFile(source), 1);
  ASSERT_EQ(library.SetInformation(1, "X"), 1);
  ASSERT_EQ(library.SaveToFile(saved), 1) << library.LastErrorCode();
  ExpectSameObjects(source, "", saved, "", "Author,ModDate");
  EXPECT_EQ(testsupport::PdfInfoField(saved, "Author"), "X");
  EXPECT_EQ(testsupport::PdfInfoField(saved, "Pages"), testsupport::PdfInfoField(source, "Pages"));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, LosslessCopies, testing::ValuesIn(kLosslessCases),
                         [](const testing::TestParamInfo<TLosslessCase>& param) {
                           return testsupport::FixtureName(param.param.File);
                         });

// How many objects of a file sit in object streams, and how many cross-reference streams it
// holds, as qpdf reads it.
struct TStructure {
  int Compressed = 0;
  int XRefStreams = 0;
};

TStructure StructureOf(const std::string& file, const std::string& password) {
  std::string out;
  Run("qpdf --show-xref --password=" + Quote(password) + " " + Quote(file) + " 2>&1", &out);
  TStructure structure;
  for (size_t at = 0; (at = out.find(": compressed;", at)) != std::string::npos; ++at) ++structure.Compressed;
  const std::string bytes = ReadFile(file);
  for (size_t at = 0; (at = bytes.find("/XRef", at)) != std::string::npos; ++at) ++structure.XRefStreams;
  return structure;
}

// Preserved, the objects a source keeps in object streams stay in object streams (under one
// new cross-reference stream); disabled, every object is written plainly under one classic
// table. Either way the source's own object streams and cross-reference streams, which
// nothing in the copy refers to, are not copied, and every object keeps its value.
class ObjectStreamCopies : public testing::TestWithParam<const char*> {};

TEST_P(ObjectStreamCopies, ArePreservedOrWrittenPlainly) {
  REQUIRE_TOOL("qpdf");
  // Values are compared where pikepdf is at hand; the structure and qpdf's check always.
  const bool compareValues = testsupport::HavePikepdf();
  const std::string dir = testsupport::TempDir(std::string("object-streams-") + testsupport::FixtureName(GetParam()));
  const std::string source = DataPath(GetParam());
  const TStructure original = StructureOf(source, "");
  for (const auto mode : {TNorvex::TObjectStreams::Preserve, TNorvex::TObjectStreams::Disable}) {
    const bool preserve = mode == TNorvex::TObjectStreams::Preserve;
    for (int32_t strength : {int32_t{1}, int32_t{TNorvex::kStrengthAES_256}}) {
      SCOPED_TRACE(std::string(preserve ? "preserved" : "disabled") + " at " + std::to_string(strength));
      TNorvex library;
      library.ObjectStreams = mode;
      const std::string encrypted = dir + "/e.pdf", decrypted = dir + "/d.pdf";
      ASSERT_EQ(library.EncryptFile(source, encrypted, "o", "u", strength, kAllRights), 1) << library.LastErrorCode();
      ASSERT_EQ(library.DecryptFile(encrypted, decrypted, "u"), 1) << library.LastErrorCode();
      for (const auto& [copy, password] : {std::pair{encrypted, "u"}, std::pair{decrypted, ""}}) {
        const TStructure written = StructureOf(copy, password);
        EXPECT_EQ(written.Compressed, preserve ? original.Compressed : 0) << copy;
        EXPECT_EQ(written.XRefStreams, preserve && original.Compressed ? 1 : 0) << copy;
        if (compareValues) ExpectSameObjects(source, "", copy, password);
        ExpectQpdfClean(copy, password);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ObjectStreamCopies,
                         testing::Values("da_objstm.pdf", "da_hybrid.pdf", "doc_objstreams.pdf", "copy_version13.pdf"),
                         [](const testing::TestParamInfo<const char*>& param) { return testsupport::FixtureName(param.param); });

// An encrypted source keeps its objects in an encrypted object stream; its decrypted copy
// keeps them in an object stream too.
TEST(LosslessCopy, AnEncryptedObjectStreamIsPreservedDecrypted) {
  REQUIRE_TOOL("qpdf");
  const std::string dir = testsupport::TempDir("object-streams-rc4");
  const std::string source = DataPath("da_rc4_128_objstm.pdf"), decrypted = dir + "/rc4.pdf";
  TNorvex library;
  ASSERT_EQ(library.DecryptFile(source, decrypted, "user"), 1) << library.LastErrorCode();
  EXPECT_EQ(StructureOf(decrypted, "").Compressed, StructureOf(source, "user").Compressed);
  if (testsupport::HavePikepdf()) ExpectSameObjects(source, "user", decrypted, "");
  ExpectQpdfClean(decrypted, "");
}

// An object stream holding the page tree (2, 3) and object 5, uncompressed, under a
// cross-reference stream; with update set, a later revision replaces object 5 with an object
// of its own, so the stream still holds a member the file no longer uses. The stream (4) has
// the generation given.
std::string ObjectStreamFile(bool update, std::string& streamData, int streamGeneration = 0) {
  const std::vector<std::pair<int, std::string>> members = {
      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
      {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"},
      {5, "<< /Stale (old) >>"}};
  std::string head, body;
  for (const auto& [number, text] : members) {
    head += std::to_string(number) + " " + std::to_string(body.size()) + " ";
    body += text + "\r\n";  // not the line end a stream made anew has
  }
  head.back() = '\n';
  streamData = head + body;
  tinypdf::TFile file;
  file.Bytes = "%PDF-1.5\n";
  tinypdf::AppendObjects(file, {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                {4, "<< /Type /ObjStm /N 3 /First " + std::to_string(head.size()) + " /Length " +
                                        std::to_string(streamData.size()) + " >>\nstream\n" + streamData +
                                        "\nendstream"}});
  const auto at = [&](int number) { return static_cast<uint64_t>(file.Offsets[number]); };
  file.Bytes[at(4) + 2] = static_cast<char>('0' + streamGeneration);
  const uint64_t xref = file.Bytes.size();
  const auto generation = static_cast<uint64_t>(streamGeneration);
  tinypdf::AppendXRefStream(file, 6,
                            {{0, 0, 65535}, {1, at(1), 0}, {2, 4, 0}, {2, 4, 1}, {1, at(4), generation}, {2, 4, 2}, {1, xref, 0}},
                            {1, 4, 2}, "/Size 7 /Root 1 0 R");
  if (update) {
    tinypdf::AppendObjects(file, {{5, "<< /Fresh (new) >>"}});
    const uint64_t next = file.Bytes.size();
    tinypdf::AppendXRefStream(file, 7, {{1, at(5), 0}, {1, next, 0}}, {1, 4, 2},
                              "/Index [5 1 7 1] /Size 8 /Root 1 0 R /Prev " + std::to_string(xref));
  }
  return file.Bytes;
}

std::string QpdfShow(const std::string& file, const std::string& password, const std::string& what) {
  std::string out;
  Run("qpdf --password=" + Quote(password) + " --show-object=" + what + " " + Quote(file) + " 2>&1", &out);
  return out;
}

// A preserving copy keeps an object stream whose members are just those the table places in
// it as it is: its data (decrypted) are the source's byte for byte. A stream that still holds
// a member a later revision replaced is made anew of the members in use, so the old member
// does not come back.
TEST(LosslessCopy, ObjectStreamsAreKeptWholeUnlessTheyHoldReplacedMembers) {
  REQUIRE_TOOL("qpdf");
  const std::string dir = testsupport::TempDir("object-streams-whole");
  for (const bool update : {false, true}) {
    std::string streamData;
    const std::string source = dir + "/in.pdf";
    ASSERT_TRUE(WriteFile(source, ObjectStreamFile(update, streamData)));
    for (int32_t strength : {int32_t{1}, int32_t{TNorvex::kStrengthAES_256}}) {
      SCOPED_TRACE(std::string(update ? "updated" : "one revision") + " at " + std::to_string(strength));
      TNorvex library;
      const std::string encrypted = dir + "/e.pdf", decrypted = dir + "/d.pdf";
      ASSERT_EQ(library.EncryptFile(source, encrypted, "o", "u", strength, kAllRights), 1) << library.LastErrorCode();
      ASSERT_EQ(library.DecryptFile(encrypted, decrypted, "u"), 1) << library.LastErrorCode();
      for (const auto& [copy, password] : {std::pair{encrypted, "u"}, std::pair{decrypted, ""}}) {
        const std::string data = QpdfShow(copy, password, "4 --filtered-stream-data");
        if (update) {
          EXPECT_EQ(data.find("/Stale"), std::string::npos) << data;
          EXPECT_NE(data.find("/MediaBox"), std::string::npos) << data;
          EXPECT_NE(QpdfShow(copy, password, "5").find("/Fresh"), std::string::npos);
        } else {
          EXPECT_EQ(data, streamData);
        }
        EXPECT_EQ(QpdfShow(copy, password, "2"), QpdfShow(source, "", "2"));
        ExpectQpdfClean(copy, password);
      }
    }
  }
}

// An object stream the source gives another generation than 0 is kept whole under generation
// 0, as readers look it up (and key its decryption) by its number alone: its members read.
TEST(LosslessCopy, AnObjectStreamOfAnotherGenerationGoesUnderGenerationZero) {
  REQUIRE_TOOL("qpdf");
  const std::string dir = testsupport::TempDir("object-streams-generation");
  std::string streamData;
  const std::string source = dir + "/in.pdf";
  ASSERT_TRUE(WriteFile(source, ObjectStreamFile(false, streamData, 3)));
  for (int32_t strength : {int32_t{1}, int32_t{TNorvex::kStrengthAES_128}, int32_t{TNorvex::kStrengthAES_256}}) {
    SCOPED_TRACE(strength);
    TNorvex library;
    const std::string encrypted = dir + "/e.pdf", decrypted = dir + "/d.pdf";
    ASSERT_EQ(library.EncryptFile(source, encrypted, "o", "u", strength, kAllRights), 1) << library.LastErrorCode();
    ASSERT_EQ(library.DecryptFile(encrypted, decrypted, "u"), 1) << library.LastErrorCode();
    EXPECT_TRUE(library.Warnings().empty()) << library.Warnings().front();
    for (const auto& [copy, password] : {std::pair{encrypted, "u"}, std::pair{decrypted, ""}}) {
      EXPECT_EQ(QpdfShow(copy, password, "4 --filtered-stream-data"), streamData);
      EXPECT_EQ(QpdfShow(copy, password, "3"), "<< /MediaBox [ 0 0 612 792 ] /Parent 2 0 R /Type /Page >>\n");
      ExpectQpdfClean(copy, password);
    }
  }
}

// An /ID kept in an object of its own: the encrypted copy carries it in its trailer and is
// keyed with its first element, so that other readers open it with the password.
TEST(LosslessCopy, AnIdentifierInAnObjectKeysTheEncryption) {
  REQUIRE_TOOL("qpdf");
  std::vector<tinypdf::TObject> objects = tinypdf::OnePage();
  objects.push_back({4, "[<00112233445566778899aabbccddeeff> <00112233445566778899aabbccddeeff>]"});
  const tinypdf::TFile file = tinypdf::Classic(objects, "<< /Size 5 /Root 1 0 R /ID 4 0 R >>");
  const std::string dir = testsupport::TempDir("lossless-object-id");
  ASSERT_TRUE(WriteFile(dir + "/in.pdf", file.Bytes));
  TNorvex library;
  for (int32_t strength : {0, 1, int32_t{TNorvex::kStrengthAES_256}}) {
    SCOPED_TRACE(strength);
    ASSERT_EQ(library.EncryptFile(dir + "/in.pdf", dir + "/e.pdf", "o", "u", strength, kAllRights), 1);
    ExpectQpdfClean(dir + "/e.pdf", "u");
    ExpectQpdfClean(dir + "/e.pdf", "o");
  }
}

// An AES-256 copy of a file below 2.0 names extension level 8 in its catalog, written plainly
// or in an object stream, every other entry kept (a last key without a value included); other
// strengths, 2.0 files and a catalog naming extensions of its own are left as they are.
TEST(LosslessCopy, AnAes256CopyNamesItsExtensionLevel) {
  REQUIRE_TOOL("qpdf");
  const std::string kLevel = "/Extensions << /ADBE << /BaseVersion /1.7 /ExtensionLevel 8 >> >> ";
  // The catalog as qpdf prints it, without the warnings it gives.
  const auto catalogOf = [](const std::string& file, const std::string& password) {
    const std::string shown = QpdfShow(file, password, "1");
    const size_t at = shown.rfind("<<");
    return at == std::string::npos ? shown : shown.substr(shown.rfind('\n', at) + 1);
  };
  struct TCase {
    const char* Name;
    std::string Header, Catalog;
    int32_t Strength;
    bool Named;
  } const cases[] = {
      {"AES-256", "%PDF-1.4\n", "", TNorvex::kStrengthAES_256, true},
      {"odd key", "%PDF-1.4\n", "<</Lang (en-US) /Type /Catalog /Pages 2 0 R /Odd>>", TNorvex::kStrengthAES_256, true},
      {"AES-128", "%PDF-1.4\n", "", TNorvex::kStrengthAES_128, false},
      {"2.0", "%PDF-2.0\n", "", TNorvex::kStrengthAES_256, false},
      {"own extensions", "%PDF-1.4\n", "<< /Type /Catalog /Pages 2 0 R /Extensions << /XYZ << /ExtensionLevel 3 >> >> >>",
       TNorvex::kStrengthAES_256, false},
  };
  const std::string dir = testsupport::TempDir("lossless-extension-level");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<tinypdf::TObject> objects = tinypdf::OnePage();
    if (!c.Catalog.empty()) objects[0].Body = c.Catalog;
    ASSERT_TRUE(WriteFile(dir + "/in.pdf", tinypdf::Classic(objects, "<< /Size 4 /Root 1 0 R >>", c.Header).Bytes));
    TNorvex library;
    ASSERT_EQ(library.EncryptFile(dir + "/in.pdf", dir + "/e.pdf", "o", "u", c.Strength, kAllRights), 1);
    std::string catalog = catalogOf(dir + "/e.pdf", "u");
    const size_t level = catalog.find(kLevel);
    EXPECT_EQ(level != std::string::npos, c.Named) << catalog;
    if (level != std::string::npos) catalog.erase(level, kLevel.size());
    EXPECT_EQ(catalog, catalogOf(dir + "/in.pdf", ""));
    if (c.Catalog.find("/Odd") == std::string::npos) ExpectQpdfClean(dir + "/e.pdf", "u");
  }
  // The catalog of this file (2) sits in an object stream, which the copy then makes anew.
  TNorvex library;
  ASSERT_EQ(library.EncryptFile(DataPath("da_objstm.pdf"), dir + "/s.pdf", "o", "u", TNorvex::kStrengthAES_256,
                                kAllRights), 1);
  EXPECT_NE(QpdfShow(dir + "/s.pdf", "u", "2").find(kLevel), std::string::npos);
  EXPECT_EQ(StructureOf(dir + "/s.pdf", "u").Compressed, StructureOf(DataPath("da_objstm.pdf"), "").Compressed);
  ExpectQpdfClean(dir + "/s.pdf", "u");
}

// The bytes of a value that needs no change are moved as they are, comments and all; only
// strings are printed anew (crypted), and a wrong /Length is set right.
TEST(LosslessCopy, ValueBytesAreMovedAsTheyAre) {
  const std::string page =
      "<< /Type /Page % 1\n   /Parent 2 0 R\n   /MediaBox [ 0 0 595.275574 841.889771 ]\n   /Rotate +0 >>";
  const std::string form = "<< /Matrix [0.00001 0 0 0.00001 20 20] /Length 999 >>\nstream\nq Q\nendstream";
  const std::string link = "<< /URI (mailto:\\ichd@example.org) /Size [1.50 -.25] >>";
  tinypdf::TFile file = tinypdf::Classic({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                          {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                                          {3, page},
                                          {4, form},
                                          {5, link},
                                          {6, "<< /Length/Name/Subtype /Form >>\nstream\nq Q\nendstream"}},
                                         "<< /Size 7 /Root 1 0 R >>");
  const std::string dir = testsupport::TempDir("lossless-bytes");
  ASSERT_TRUE(WriteFile(dir + "/in.pdf", file.Bytes));
  TNorvex library;
  ASSERT_EQ(library.EncryptFile(dir + "/in.pdf", dir + "/e.pdf", "o", "", 1, kAllRights), 1);
  const std::string encrypted = ReadFile(dir + "/e.pdf");
  // An encrypted copy leaves the comment out (its text would stand in clear), and its line end in.
  const std::string pageEncrypted =
      "<< /Type /Page \n   /Parent 2 0 R\n   /MediaBox [ 0 0 595.275574 841.889771 ]\n   /Rotate +0 >>";
  EXPECT_NE(encrypted.find("3 0 obj\n" + pageEncrypted + "\nendobj"), std::string::npos) << encrypted;
  EXPECT_NE(encrypted.find("4 0 obj\n<< /Matrix [0.00001 0 0 0.00001 20 20] /Length 4 >>\nstream\n"),
            std::string::npos)
      << encrypted;
  EXPECT_NE(encrypted.find("/Size [1.50 -.25] >>\nendobj"), std::string::npos);
  EXPECT_EQ(encrypted.find("mailto"), std::string::npos);  // the string is crypted
  // A /Length that is a name, with no space after its key, becomes a number standing apart.
  EXPECT_NE(encrypted.find("6 0 obj\n<< /Length 4/Subtype /Form >>\nstream\n"), std::string::npos) << encrypted;

  ASSERT_EQ(library.DecryptFile(dir + "/e.pdf", dir + "/d.pdf", ""), 1);
  const std::string decrypted = ReadFile(dir + "/d.pdf");
  EXPECT_NE(decrypted.find("3 0 obj\n" + pageEncrypted + "\nendobj"), std::string::npos);
  // The string's bytes come back; the backslash that escaped nothing is gone.
  EXPECT_NE(decrypted.find("<< /URI (mailto:ichd@example.org) /Size [1.50 -.25] >>"), std::string::npos)
      << decrypted;
  EXPECT_NE(decrypted.find("stream\nq Q\n\nendstream"), std::string::npos);  // data up to endstream
}

// Files the readers see only part of through their cross-reference data: the newest section's
// /Prev names that section itself, so the older one holding the catalog is never read; or
// every offset is 3 bytes off. Read strictly, a copy of either cannot hold the source's
// objects, so none is written; repaired, the copy holds them all and says so.
TEST(LosslessCopy, AFileReadOnlyInPartIsRepairedOrNotCopiedOrSaved) {
  std::vector<std::pair<std::string, std::string>> files;
  {
    tinypdf::TFile file;
    file.Bytes = "%PDF-1.4\n";
    tinypdf::AppendObjects(file, tinypdf::OnePage());
    tinypdf::AppendClassicSection(file, {0, 1, 2, 3}, "<< /Size 4 /Root 1 0 R >>");
    tinypdf::AppendObjects(file, {{3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>"}});
    const int64_t newer = static_cast<int64_t>(file.Bytes.size());
    tinypdf::AppendClassicSection(file, {3}, "<< /Size 4 /Root 1 0 R /Prev " + std::to_string(newer) + " >>");
    tinypdf::AppendEnd(file, newer);
    files.emplace_back("prev-self", file.Bytes);
  }
  {
    tinypdf::TFile file;
    file.Bytes = "%PDF-1.4\n";
    tinypdf::AppendObjects(file, tinypdf::OnePage());
    for (auto& [number, offset] : file.Offsets) offset += 3;
    tinypdf::AppendClassicSection(file, {0, 1, 2, 3}, "<< /Size 4 /Root 1 0 R >>");
    tinypdf::AppendEnd(file, file.XRef);
    files.emplace_back("shifted", file.Bytes);
  }
  const std::string dir = testsupport::TempDir("lossless-part");
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    const std::string input = dir + "/" + name + ".pdf";
    ASSERT_TRUE(WriteFile(input, bytes));
    TNorvex library;
    library.AllowRepair = false;
    EXPECT_EQ(library.EncryptFile(input, dir + "/out.pdf", "o", "u", 1, kAllRights), 0);
    EXPECT_EQ(library.LastErrorCode(), TNorvex::kCodeCopyUnsound);
    EXPECT_FALSE(std::filesystem::exists(dir + "/out.pdf"));
    if (library.LoadFromFile(input) == 1) {
      ASSERT_EQ(library.SetInformation(1, "X"), 1);
      EXPECT_EQ(library.SaveToFile(input), 0);
      EXPECT_EQ(library.LastErrorCode(), TNorvex::kCodeCopyUnsound);
    }
    EXPECT_EQ(ReadFile(input), bytes);

    library.AllowRepair = true;
    ASSERT_EQ(library.EncryptFile(input, dir + "/out.pdf", "o", "u", 1, kAllRights), 1) << library.LastErrorCode();
    EXPECT_TRUE(library.Repaired());
    EXPECT_FALSE(library.Warnings().empty());
    const int32_t handle = library.DAOpenFile(dir + "/out.pdf", "u");
    ASSERT_NE(handle, 0);
    EXPECT_EQ(library.DAGetPageCount(handle), 1);
    // The newest page 3 (its update gave it a box of 10 x 10).
    EXPECT_DOUBLE_EQ(library.DAGetPageWidth(handle, library.DAFindPage(handle, 1)), name == "prev-self" ? 10 : 612);
    library.DACloseFile(handle);
    std::filesystem::remove(dir + "/out.pdf");
  }
}

// Offsets that fall short of their objects, each 9 bytes early, in the end of the object
// before: the heads are found past those bytes, but each offset also ends the range of the
// object before it, 9 bytes short of its end. The copy and the save hold every object whole.
TEST(LosslessCopy, OffsetsShortOfTheirObjectsCutNoObjectShort) {
  tinypdf::TFile file;
  file.Bytes = "%PDF-1.4\n%no digits here\n";
  std::vector<tinypdf::TObject> objects = tinypdf::OnePage();
  objects.push_back({4, "<< /Producer (P) /Title (T) >>"});
  tinypdf::AppendObjects(file, objects);
  for (auto& [number, offset] : file.Offsets) offset -= 9;
  tinypdf::AppendClassicSection(file, {0, 1, 2, 3, 4}, "<< /Size 5 /Root 1 0 R /Info 4 0 R >>");
  tinypdf::AppendEnd(file, file.XRef);
  const std::string dir = testsupport::TempDir("lossless-short");
  const std::string input = dir + "/in.pdf";
  ASSERT_TRUE(WriteFile(input, file.Bytes));

  TNorvex library;
  ASSERT_EQ(library.EncryptFile(input, dir + "/e.pdf", "o", "u", 1, kAllRights), 1) << library.LastErrorCode();
  EXPECT_TRUE(library.Repaired());
  ASSERT_EQ(library.DecryptFile(dir + "/e.pdf", dir + "/d.pdf", "u"), 1) << library.LastErrorCode();
  ASSERT_EQ(library.LoadFromFile(input), 1);
  ASSERT_EQ(library.SetInformation(1, "X"), 1);
  ASSERT_EQ(library.SaveToFile(dir + "/s.pdf"), 1) << library.LastErrorCode();
  // The copy keeps each object's bytes; the save writes anew those it read from the scan.
  const std::string decrypted = ReadFile(dir + "/d.pdf");
  for (const auto& object : tinypdf::OnePage())
    EXPECT_NE(decrypted.find(object.Body + "\nendobj"), std::string::npos) << object.Body << "\n" << decrypted;
  // Both read as sound files, with nothing to repair.
  library.AllowRepair = false;
  for (const std::string& output : {dir + "/d.pdf", dir + "/s.pdf"}) {
    SCOPED_TRACE(output);
    ASSERT_EQ(library.LoadFromFile(output), 1) << library.LastErrorCode();
    EXPECT_EQ(library.PageCount(), 1);
    EXPECT_DOUBLE_EQ(library.PageWidth(), 612);
    EXPECT_EQ(library.GetInformation(2), "T");
    EXPECT_EQ(library.GetInformation(6), "P");
  }
}

// A source of many objects, so that the copy reports progress many times on its way.
std::string ManyObjects(int count) {
  std::vector<tinypdf::TObject> objects = tinypdf::OnePage();
  for (int n = 4; n < count; ++n) objects.push_back({n, "<< /N " + std::to_string(n) + " /S (" + std::string(200, 'x') + ") >>"});
  return tinypdf::Classic(objects, "<< /Size " + std::to_string(count) + " /Root 1 0 R >>").Bytes;
}

// Another program truncates or overwrites the input half way through a copy (the copy reads
// it under a lock that only this library's own opens respect).
TEST(LosslessCopy, AnInputChangedDuringACopyReplacesNothing) {
  const std::string dir = testsupport::TempDir("lossless-changed");
  const std::string bytes = ManyObjects(30000);
  for (const char* change : {"truncate", "overwrite"}) {
    SCOPED_TRACE(change);
    const std::string input = dir + "/in.pdf", output = dir + "/out.pdf";
    ASSERT_TRUE(WriteFile(input, bytes));
    ASSERT_TRUE(WriteFile(output, "old output"));
    TNorvex library;
    bool changed = false;
    library.OnProgress = [&](int32_t percent) {
      if (percent < 50 || changed) return;
      changed = true;
      if (std::string(change) == "truncate") {
        std::filesystem::resize_file(input, bytes.size() / 2);
      } else {
        std::fstream f(input, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(static_cast<std::streamoff>(bytes.size() * 3 / 4));
        f << "garbage";
      }
    };
    EXPECT_EQ(library.EncryptFile(input, output, "o", "u", 1, kAllRights), 0);
    EXPECT_TRUE(changed);
    EXPECT_EQ(library.LastErrorCode(), TNorvex::kCodeSourceChanged);
    EXPECT_EQ(ReadFile(output), "old output");
  }
}

// A large file is read on demand while it is open in the library; saving after another
// program changed it would mix old and new bytes.
TEST(LosslessCopy, SavingAFileChangedSinceItWasLoadedReplacesNothing) {
  const std::string dir = testsupport::TempDir("lossless-save-changed");
  const std::string input = dir + "/in.pdf";
  const std::string bytes = ManyObjects(30000);  // above the size read into memory whole
  ASSERT_GT(bytes.size(), size_t{4} << 20);
  ASSERT_TRUE(WriteFile(input, bytes));
  TNorvex library;
  ASSERT_EQ(library.LoadFromFile(input), 1);
  {
    std::fstream f(input, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(100);
    f << "changed";
  }
  const std::string changed = ReadFile(input);
  ASSERT_EQ(library.SetInformation(1, "X"), 1);
  EXPECT_EQ(library.SaveToFile(input), 0);
  EXPECT_EQ(library.LastErrorCode(), TNorvex::kCodeSourceChanged);
  EXPECT_EQ(ReadFile(input), changed);
}

}  // namespace

namespace {

// Information entries that name objects of their own: a new /ModDate goes in as a direct
// string, and the object it named, which /CreationDate names too, keeps its bytes.
TEST(LosslessCopy, SavingASharedDateObjectLeavesTheOtherEntryAlone) {
  tinypdf::TFile file = tinypdf::Classic(
      {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
       {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
       {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"},
       {4, "<< /CreationDate 5 0 R /ModDate 5 0 R /Author 6 0 R >>"},
       {5, "(D:20121031094320Z00'00')"},
       {6, "(old)"}},
      "<< /Size 7 /Root 1 0 R /Info 4 0 R >>");
  const std::string dir = testsupport::TempDir("lossless-shared-date");
  ASSERT_TRUE(WriteFile(dir + "/in.pdf", file.Bytes));
  TNorvex library;
  ASSERT_EQ(library.LoadFromFile(dir + "/in.pdf"), 1);
  ASSERT_EQ(library.SetInformation(1, "new"), 1);
  ASSERT_EQ(library.SaveToFile(dir + "/out.pdf"), 1);
  ASSERT_EQ(library.LoadFromFile(dir + "/out.pdf"), 1);
  EXPECT_EQ(library.GetInformation(7), "D:20121031094320Z00'00'");
  EXPECT_EQ(library.GetInformation(1), "new");
  EXPECT_NE(library.GetInformation(8), library.GetInformation(7));
}

// An object a newer section frees is not written back as a live object by a save.
TEST(LosslessCopy, SavingKeepsAFreedObjectFreed) {
  const std::string dir = testsupport::TempDir("lossless-freed");
  TNorvex library;
  ASSERT_EQ(library.LoadFromFile(testsupport::DataPath("doc_update.pdf")), 1);
  ASSERT_EQ(library.SetInformation(1, "new"), 1);
  ASSERT_EQ(library.SaveToFile(dir + "/out.pdf"), 1) << library.LastErrorCode();
  EXPECT_EQ(ReadFile(dir + "/out.pdf").find("freed later"), std::string::npos);
}

}  // namespace
