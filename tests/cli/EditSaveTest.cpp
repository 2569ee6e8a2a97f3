// set-info writes only what was asked: the source's structure kept (object streams, a
// cross-reference stream, every other object's value), no trace of a replaced value, an
// encrypted file edited under its own keys, and --incremental appending to every byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CliRun.h"
#include "TestSupport.h"
#include "pdf/filters/uPDFFlate.h"
#include "../smartaccess/TinyPdf.h"

using clitest::Cli;
using testsupport::DataPath;
using testsupport::Quote;
using testsupport::ReadFile;

namespace {

// The source's old author, as info_texts.pdf stores it (PDFDocEncoding), in the forms a
// string's text may give it: its bytes, or an octal escape.
const std::vector<std::string> kOldAuthor = {"Brand\x92 Corp", "Brand\\222 Corp"};

// Every stream's data of a file inflated, each after the other (data that do not inflate left
// out): where a value inside an object stream would be found.
std::string InflatedStreams(const std::string& bytes) {
  std::string all;
  for (size_t at = bytes.find("stream"); at != std::string::npos; at = bytes.find("stream", at + 6)) {
    size_t start = at + 6;
    if (start < bytes.size() && bytes[start] == '\r') ++start;
    if (start < bytes.size() && bytes[start] == '\n') ++start;
    const size_t end = bytes.find("endstream", start);
    if (end == std::string::npos) break;
    all += DecompressFlate(bytes.substr(start, end - start));
  }
  return all;
}

// Whether the file's bytes, or a stream's data inflated, hold any of the forms of a text.
bool Holds(const std::string& bytes, const std::vector<std::string>& forms) {
  const std::string inflated = InflatedStreams(bytes);
  for (const std::string& text : forms)
    if (bytes.find(text) != std::string::npos || inflated.find(text) != std::string::npos) return true;
  return false;
}

std::string QpdfReport(const std::string& options, const std::string& file) {
  std::string report;
  testsupport::Run("qpdf " + options + " " + Quote(file) + " 2>&1", &report);
  return report;
}

bool QpdfCheckClean(const std::string& file, const std::string& password = "") {
  std::string report;
  const int status =
      testsupport::Run("qpdf --check --password=" + Quote(password) + " " + Quote(file) + " 2>&1", &report);
  return status == 0 && report.find("No syntax or stream encoding errors") != std::string::npos;
}

// info_texts.pdf with object streams under a cross-reference stream, made by qpdf.
std::string ObjectStreamSource(const std::string& dir) {
  const std::string out = dir + "/objstm.pdf";
  testsupport::Run("qpdf --object-streams=generate " + Quote(DataPath("info_texts.pdf")) + " " + Quote(out));
  return out;
}

struct TStructureCase {
  const char* Name;
  // The source: info_texts.pdf in object streams, with a first set-info given these options
  // appended as an update when not empty (its earlier revision then holds the old author too).
  std::vector<std::string> Before;
  std::vector<std::string> Edit;
  const char* InfoMayChange;
};

const TStructureCase kStructureCases[] = {
    {"ReplacedAuthor", {}, {"--author", "New Person"}, "Author,ModDate"},
    {"RemovedAuthor", {}, {"--remove", "Author"}, "Author,ModDate"},
    {"EarlierRevisionCollapses", {"--title", "Middle", "--incremental"}, {"--author", "New Person"},
     "Author,Title,ModDate"},
};

class EditKeepsStructure : public testing::TestWithParam<TStructureCase> {};

TEST_P(EditKeepsStructure, KeepsObjectStreamsAndLeavesNoOldValue) {
  REQUIRE_TOOL("qpdf");
  if (!testsupport::HavePikepdf()) GTEST_SKIP() << "pikepdf not found";
  const TStructureCase c = GetParam();
  const std::string dir = testsupport::TempDir(std::string("edit-structure-") + c.Name);
  std::string in = ObjectStreamSource(dir);
  if (!c.Before.empty()) {
    std::vector<std::string> args = {"set-info", in, "--output", dir + "/before.pdf"};
    args.insert(args.end(), c.Before.begin(), c.Before.end());
    ASSERT_EQ(Cli(args).Status, 0);
    in = dir + "/before.pdf";
  }
  ASSERT_TRUE(Holds(ReadFile(in), kOldAuthor));
  const std::string out = dir + "/out.pdf";
  std::vector<std::string> args = {"set-info", in, "--output", out};
  args.insert(args.end(), c.Edit.begin(), c.Edit.end());
  const auto result = Cli(args);
  ASSERT_EQ(result.Status, 0) << result.Err;

  const std::string bytes = ReadFile(out);
  EXPECT_LE(bytes.size(), ReadFile(in).size() * 105 / 100 + 16 * 1024);
  EXPECT_FALSE(Holds(bytes, kOldAuthor));
  EXPECT_TRUE(QpdfCheckClean(out));
  const std::string xref = QpdfReport("--show-xref", out);
  EXPECT_NE(xref.find("compressed"), std::string::npos) << xref;
  EXPECT_NE(bytes.find("/Type /XRef"), std::string::npos);
  std::string report;
  EXPECT_TRUE(testsupport::SameObjects(in, "", out, "", c.InfoMayChange, &report)) << report;
}

INSTANTIATE_TEST_SUITE_P(Cases, EditKeepsStructure, testing::ValuesIn(kStructureCases),
                         [](const testing::TestParamInfo<TStructureCase>& row) { return std::string(row.param.Name); });

struct TIncrementalCase {
  const char* Name;
  bool ObjectStreams;  // the source has object streams under a cross-reference stream
};

class EditIncremental : public testing::TestWithParam<TIncrementalCase> {};

TEST_P(EditIncremental, AppendsToEveryByteOfTheSource) {
  REQUIRE_TOOL("qpdf");
  REQUIRE_TOOL("pdfinfo");
  const TIncrementalCase c = GetParam();
  const std::string dir = testsupport::TempDir(std::string("edit-incremental-") + c.Name);
  const std::string in = c.ObjectStreams ? ObjectStreamSource(dir) : DataPath("info_texts.pdf");
  const std::string out = dir + "/out.pdf";
  const auto result = Cli({"set-info", in, "--output", out, "--title", "Appended", "--incremental"});
  ASSERT_EQ(result.Status, 0) << result.Err;
  const std::string source = ReadFile(in), bytes = ReadFile(out);
  ASSERT_GT(bytes.size(), source.size());
  EXPECT_EQ(bytes.substr(0, source.size()), source);
  const std::string update = bytes.substr(source.size());
  EXPECT_NE(update.find("/Prev"), std::string::npos);
  // The update's section is of the kind the source's newest is.
  EXPECT_EQ(update.find("/Type /XRef") != std::string::npos, c.ObjectStreams) << update;
  EXPECT_EQ(update.find("\nxref\n") != std::string::npos, !c.ObjectStreams) << update;
  EXPECT_TRUE(QpdfCheckClean(out));
  EXPECT_EQ(testsupport::PdfInfoField(out, "Title"), "Appended");
}

INSTANTIATE_TEST_SUITE_P(Cases, EditIncremental,
                         testing::Values(TIncrementalCase{"ClassicTable", false},
                                         TIncrementalCase{"CrossReferenceStream", true}),
                         [](const testing::TestParamInfo<TIncrementalCase>& row) { return std::string(row.param.Name); });

struct TEncryptedCase {
  const char* Name;
  const char* QpdfEncryption;  // qpdf's --encrypt arguments after the passwords
  const char* Password;        // given to set-info
  bool Incremental;
};

const TEncryptedCase kEncryptedCases[] = {
    {"Aes256Owner", "256", "own", false},
    {"Aes256User", "256", "usr", false},
    {"Aes256Incremental", "256", "own", true},
    {"Aes128Owner", "128 --use-aes=y", "own", false},
    {"Rc4With128BitKeyOwner", "128 --use-aes=n", "own", false},
    {"Rc4With40BitKeyOwner", "40", "own", false},
};

class EditEncrypted : public testing::TestWithParam<TEncryptedCase> {};

TEST_P(EditEncrypted, KeepsTheProtectionAndEveryOtherObject) {
  REQUIRE_TOOL("qpdf");
  REQUIRE_TOOL("pdfinfo");
  if (!testsupport::HavePikepdf()) GTEST_SKIP() << "pikepdf not found";
  const TEncryptedCase c = GetParam();
  const std::string dir = testsupport::TempDir(std::string("edit-encrypted-") + c.Name);
  const std::string in = dir + "/in.pdf", out = dir + "/out.pdf";
  ASSERT_EQ(testsupport::Run("qpdf --allow-weak-crypto --object-streams=generate --encrypt usr own " +
                             std::string(c.QpdfEncryption) + " -- " + Quote(DataPath("info_texts.pdf")) + " " +
                             Quote(in)),
            0);
  std::vector<std::string> args = {"set-info", in, "--output", out, "--title", "Neu", "--password", c.Password};
  if (c.Incremental) args.push_back("--incremental");
  const auto result = Cli(args);
  ASSERT_EQ(result.Status, 0) << result.Err;

  EXPECT_EQ(QpdfReport("--show-encryption --password=own", in).substr(0, 40),
            QpdfReport("--show-encryption --password=own", out).substr(0, 40));
  EXPECT_TRUE(QpdfCheckClean(out, "usr"));
  EXPECT_EQ(testsupport::PdfInfoField(out, "Title", "usr"), "Neu");
  EXPECT_EQ(testsupport::PdfInfoField(out, "Title", "own"), "Neu");
  std::string report;
  EXPECT_TRUE(testsupport::SameObjects(in, "own", out, "own", "Title,ModDate", &report)) << report;
}

INSTANTIATE_TEST_SUITE_P(Cases, EditEncrypted, testing::ValuesIn(kEncryptedCases),
                         [](const testing::TestParamInfo<TEncryptedCase>& row) { return std::string(row.param.Name); });

TEST(EditEncrypted, UserPasswordOfAFileThatDeniesChangesIsRefused) {
  const std::string dir = testsupport::TempDir("edit-encrypted-denied");
  const std::string out = dir + "/out.pdf";
  const auto result = Cli({"set-info", DataPath("aes_r6_denied.pdf"), "--output", out, "--title", "x", "--password", "user"});
  EXPECT_EQ(result.Status, cli::kExitPassword);
  EXPECT_NE(result.Err.find("owner password"), std::string::npos) << result.Err;
  EXPECT_TRUE(ReadFile(out).empty());
}

// A file whose update frees object 4, which its first revision holds.
std::string FreedObjectSource() {
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> at;
  auto add = [&](const std::string& object) {
    at.push_back(pdf.size());
    pdf += object;
  };
  add("1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
  add("2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n");
  add("3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>\nendobj\n");
  add("4 0 obj\n(FreedMarker)\nendobj\n");
  add("5 0 obj\n<< /Author (Someone) >>\nendobj\n");
  const size_t first = pdf.size();
  pdf += "xref\n0 6\n0000000000 65535 f \n";
  for (const size_t offset : at) {
    char line[21];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    pdf += line;
  }
  pdf += "trailer\n<< /Size 6 /Root 1 0 R /Info 5 0 R >>\nstartxref\n" + std::to_string(first) + "\n%%EOF\n";
  const size_t second = pdf.size();
  pdf += "xref\n0 1\n0000000000 65535 f \n4 1\n0000000000 00001 f \ntrailer\n<< /Size 6 /Root 1 0 R /Info 5 0 R /Prev " +
         std::to_string(first) + " >>\nstartxref\n" + std::to_string(second) + "\n%%EOF\n";
  return pdf;
}

TEST(EditFreedObjects, StayFreed) {
  REQUIRE_TOOL("qpdf");
  const std::string dir = testsupport::TempDir("edit-freed");
  const std::string in = dir + "/in.pdf", out = dir + "/out.pdf";
  ASSERT_TRUE(testsupport::WriteFile(in, FreedObjectSource()));
  ASSERT_EQ(Cli({"set-info", in, "--output", out, "--author", "Other"}).Status, 0);
  const std::string bytes = ReadFile(out);
  EXPECT_EQ(bytes.find("FreedMarker"), std::string::npos);
  EXPECT_EQ(bytes.find("4 0 obj"), std::string::npos);
  EXPECT_TRUE(QpdfCheckClean(out));
  EXPECT_EQ(QpdfReport("--show-xref", out).find("4/0: uncompressed"), std::string::npos);
}

// A file without /Info whose table also frees a number far above its objects (a part of the
// table kept apart from the rest): the information object an edit adds is numbered after the
// objects, below that free number, where a walk of the table's entries does not come by.
std::string FarFreeNumberSource() {
  tinypdf::TFile file;
  file.Bytes = "%PDF-1.4\n";
  tinypdf::AppendObjects(file, tinypdf::OnePage("[0 0 200 200]"));
  // Number 3000000 is absent from the objects: the section lists it free (generation 1).
  tinypdf::AppendClassicSection(file, {0, 1, 2, 3, 3000000}, "<< /Size 3000001 /Root 1 0 R >>");
  tinypdf::AppendEnd(file, file.XRef);
  return file.Bytes;
}

class EditAddedObject : public testing::TestWithParam<bool> {};

TEST_P(EditAddedObject, BelowAFarFreeNumberIsWritten) {
  REQUIRE_TOOL("qpdf");
  REQUIRE_TOOL("pdfinfo");
  const bool incremental = GetParam();
  const std::string dir = testsupport::TempDir(std::string("edit-far-free-") + (incremental ? "incremental" : "rewrite"));
  const std::string in = dir + "/in.pdf", out = dir + "/out.pdf";
  ASSERT_TRUE(testsupport::WriteFile(in, FarFreeNumberSource()));
  std::vector<std::string> args = {"set-info", in, "--output", out, "--title", "FarFree"};
  if (incremental) args.push_back("--incremental");
  const auto result = Cli(args);
  ASSERT_EQ(result.Status, 0) << result.Err;
  EXPECT_TRUE(QpdfCheckClean(out));
  EXPECT_EQ(testsupport::PdfInfoField(out, "Title"), "FarFree");
}

INSTANTIATE_TEST_SUITE_P(Modes, EditAddedObject, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& row) { return row.param ? "Incremental" : "Rewrite"; });

// A removed author kept in an object of its own leaves with its entry, unless another object
// names that object too: then the object stays, and so does the value it holds for that other.
TEST(EditRemovedValue, ItsOwnObjectGoesUnlessNamedElsewhere) {
  REQUIRE_TOOL("qpdf");
  if (!testsupport::HavePikepdf()) GTEST_SKIP() << "the system's Python has no pikepdf";
  for (const bool shared : {false, true}) {
    SCOPED_TRACE(shared ? "shared" : "alone");
    const std::string dir = testsupport::TempDir(std::string("edit-removed-") + (shared ? "shared" : "alone"));
    const std::string in = dir + "/in.pdf", out = dir + "/out.pdf";
    ASSERT_EQ(testsupport::Run("/usr/bin/python3 -c \"import pikepdf, sys; p = pikepdf.open(sys.argv[1]); "
                               "s = p.make_indirect(pikepdf.String('IndirectAuthorMarker')); p.docinfo['/Author'] = s; "
                               "p.Root['/SharedText'] = s if sys.argv[3] == '1' else 0; p.save(sys.argv[2])\" " +
                               Quote(DataPath("info_texts.pdf")) + " " + Quote(in) + (shared ? " 1" : " 0")),
              0);
    ASSERT_NE(ReadFile(in).find("IndirectAuthorMarker"), std::string::npos);
    ASSERT_EQ(Cli({"set-info", in, "--output", out, "--remove", "Author"}).Status, 0);
    EXPECT_EQ(Holds(ReadFile(out), {"IndirectAuthorMarker"}), shared);
    EXPECT_TRUE(QpdfCheckClean(out));
    EXPECT_EQ(testsupport::PdfInfoField(out, "Author"), "(none)");
  }
}

class EditLinearized : public testing::TestWithParam<bool> {};

TEST_P(EditLinearized, SaysTheFileIsNoLongerLinearized) {
  REQUIRE_TOOL("qpdf");
  const bool incremental = GetParam();
  const std::string dir = testsupport::TempDir(std::string("edit-linearized-") + (incremental ? "incremental" : "rewrite"));
  const std::string in = dir + "/in.pdf", out = dir + "/out.pdf";
  ASSERT_EQ(testsupport::Run("qpdf --linearize " + Quote(DataPath("info_texts.pdf")) + " " + Quote(in)), 0);
  std::vector<std::string> args = {"set-info", in, "--output", out, "--title", "x"};
  if (incremental) args.push_back("--incremental");
  const auto result = Cli(args);
  ASSERT_EQ(result.Status, 0) << result.Err;
  EXPECT_NE(result.Err.find("linearized"), std::string::npos) << result.Err;
  // Said once.
  EXPECT_EQ(result.Err.find("was linearized"), result.Err.rfind("was linearized")) << result.Err;
  EXPECT_TRUE(QpdfCheckClean(out));
  // Written anew, it no longer claims to be (a claim its old offsets would belie).
  const std::string report = QpdfReport("--check", out);
  EXPECT_NE(report.find("File is not linearized"), std::string::npos) << report;
}

INSTANTIATE_TEST_SUITE_P(Modes, EditLinearized, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& row) { return row.param ? "Incremental" : "Rewrite"; });

}  // namespace
