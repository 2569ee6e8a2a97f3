// set-info keeps the XMP packet in step with the information fields, as pdfinfo reads them,
// and leaves a packet it cannot edit as it was, saying so.
#include <gtest/gtest.h>

#include <string>

#include "CliRun.h"
#include "TestSupport.h"

using clitest::Cli;

namespace {

// pdfinfo -meta prints the XMP packet; its status is not looked at, so a failure shows up as an
// unexpected or empty text in the checks.
std::string Metadata(const std::string& file) {
  std::string text;
  testsupport::Run("pdfinfo -meta '" + file + "'", &text);
  return text;
}

// set-info edits the file in place, so each test works on its own copy of the fixture, in a folder
// named by tag and fixture.
std::string Copied(const std::string& fixture, const std::string& tag) {
  const std::string path = testsupport::TempDir(tag + "-" + testsupport::FixtureName(fixture)) + "/" + fixture;
  testsupport::WriteFile(path, testsupport::ReadFile(testsupport::DataPath(fixture)));
  return path;
}

class XmpInStep : public ::testing::TestWithParam<const char*> {};

TEST_P(XmpInStep, SetInfoWritesTitleAndAuthorIntoThePacket) {
  REQUIRE_TOOL("pdfinfo");
  const std::string file = Copied(GetParam(), "xmp_set");
  // A non-ASCII title and an author with an ampersand, which the packet must escape as &amp;.
  const clitest::Result run = Cli({"set-info", file, "--title", "Новый T", "--author", "A & B", "-q"});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Err, "");
  const std::string meta = Metadata(file);
  EXPECT_NE(meta.find("<rdf:li xml:lang=\"x-default\">Новый T</rdf:li>"), std::string::npos) << meta;
  EXPECT_NE(meta.find("<dc:creator><rdf:Seq><rdf:li>A &amp; B</rdf:li></rdf:Seq></dc:creator>"), std::string::npos)
      << meta;
  // Besides the two fields, the packet gains a metadata date, loses the old title, and keeps
  // properties set-info does not write.
  EXPECT_NE(meta.find("<xmp:MetadataDate>"), std::string::npos) << meta;
  EXPECT_EQ(meta.find("Old Title"), std::string::npos) << meta;
  EXPECT_NE(meta.find("<ex:Other>kept</ex:Other>"), std::string::npos) << meta;
  EXPECT_NE(meta.find("pdf:Producer=\"Old Producer\""), std::string::npos) << meta;
  EXPECT_EQ(testsupport::PdfInfoField(file, "Title", ""), "Новый T");
  EXPECT_EQ(testsupport::PdfInfoField(file, "Author", ""), "A & B");

  // Removing Author takes dc:creator out, removing Producer takes the pdf:Producer attribute out,
  // and the title stays.
  ASSERT_EQ(Cli({"set-info", file, "--remove", "Author", "--remove", "Producer", "-q"}).Status, 0);
  const std::string removed = Metadata(file);
  EXPECT_EQ(removed.find("dc:creator"), std::string::npos) << removed;
  EXPECT_EQ(removed.find("Producer"), std::string::npos) << removed;
  EXPECT_NE(removed.find("Новый T"), std::string::npos) << removed;
}

// Each fixture holds a packet set-info can edit; test names come from FixtureName.
INSTANTIATE_TEST_SUITE_P(Packets, XmpInStep, ::testing::Values("xmp_plain.pdf", "xmp_flate.pdf"),
                         [](const ::testing::TestParamInfo<const char*>& row) {
                           return testsupport::FixtureName(row.param);
                         });

// A fixture whose packet set-info won't touch, and the reason its warning ends with.
struct TLeftAlone {
  const char* Fixture;
  const char* Reason;
};

class XmpLeftAlone : public ::testing::TestWithParam<TLeftAlone> {};

TEST_P(XmpLeftAlone, SetInfoWarnsAndKeepsThePacket) {
  REQUIRE_TOOL("pdfinfo");
  const std::string file = Copied(GetParam().Fixture, "xmp_alone");
  // The packet as pdfinfo shows it before the change, to compare byte for byte afterwards.
  const std::string before = Metadata(file);
  const clitest::Result run = Cli({"set-info", file, "--title", "T", "-q"});
  ASSERT_EQ(run.Status, 0) << run.Err;
  // The warning names the file and the reason, and comes even with -q.
  EXPECT_NE(run.Err.find("warning: " + file + ": the XMP metadata was left as it was: " + GetParam().Reason),
            std::string::npos)
      << run.Err;
  EXPECT_EQ(Metadata(file), before);
  // Only the packet is left alone: the Title pdfinfo reads still changes.
  EXPECT_EQ(testsupport::PdfInfoField(file, "Title", ""), "T");
}

INSTANTIATE_TEST_SUITE_P(Packets, XmpLeftAlone,
                         ::testing::Values(TLeftAlone{"xmp_broken.pdf", "it is not well-formed XML"},
                                           TLeftAlone{"xmp_runlength.pdf", "it is compressed with /RunLengthDecode"}),
                         [](const ::testing::TestParamInfo<TLeftAlone>& row) {
                           return testsupport::FixtureName(row.param.Fixture);
                         });

}  // namespace
