// A copy never cuts or drops an object in silence: an object whose value the parser cannot
// read to its end (a bare word, a token out of place, nesting past the parser's limit, a
// number it reads only in part) is copied as its text stands, its strings crypted, with a
// warning; one whose end cannot be found (a string left open) fails the copy, naming it; one
// that cannot be read at all is named.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "pdf/facade/uNorvex.h"
#include "../smartaccess/TinyPdf.h"

namespace {

using testsupport::ReadFile;
using testsupport::WriteFile;

constexpr int32_t kAllRights = 0x3200FF;

std::string Nested(int depth, const std::string& inner) {
  return std::string(static_cast<size_t>(depth), '[') + inner + std::string(static_cast<size_t>(depth), ']');
}

struct TDamagedCase {
  const char* Name;
  std::string Body;      // object 4, the page's content stream or the information dictionary
  std::string Expected;  // the object's text in a copy decrypted again (the source's, as it stands)
};

const std::string kData = "BT (SECRET-data) Tj ET";

std::vector<TDamagedCase> DamagedCases() {
  const std::string stream = "\nstream\n" + kData + "\nendstream";
  return {
      {"BareWordInStreamDictionary", "<< /Length 22 /Producer MyTool >>" + stream,
       "<< /Length 22 /Producer MyTool >>" + stream},
      // Without a length to go by, the data run up to "endstream", the line end before it included.
      {"NumberReadInPart", "<< /Length 1e300 >>" + stream, "<< /Length 23 >>" + stream.substr(0, 30) + "\n\nendstream"},
      {"NoLengthAfterABareWord", "<< /Producer MyTool >>" + stream,
       "<< /Length 23 /Producer MyTool >>" + stream.substr(0, 30) + "\n\nendstream"},
      // A word right after "<<" stays apart from the length put before it.
      {"NoLengthBeforeAStrayNumber", "<<42 /Producer MyTool >>" + stream,
       "<< /Length 23 42 /Producer MyTool >>" + stream.substr(0, 30) + "\n\nendstream"},
      {"StrayTokenInDictionary", "<< /Title (a) ] /Author (SECRET-after) >>",
       "<< /Title (a) ] /Author (SECRET-after) >>"},
      {"NestingPastTheLimit", Nested(600, "(SECRET-deep)"), Nested(600, "(SECRET-deep)")},
  };
}

class DamagedCopies : public testing::TestWithParam<size_t> {};

TEST_P(DamagedCopies, AreWholeWithAWarning) {
  const TDamagedCase c = DamagedCases()[GetParam()];
  const std::string dir = testsupport::TempDir(std::string("damaged-") + c.Name);
  std::vector<tinypdf::TObject> objects = tinypdf::OnePage();
  objects[2].Body = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>";
  objects.push_back({4, c.Body});
  const std::string source = dir + "/source.pdf";
  ASSERT_TRUE(WriteFile(source, tinypdf::Classic(objects, "<< /Size 5 /Root 1 0 R >>").Bytes));
  // Generated object streams take a damaged value that is no stream as a member of their own.
  for (const auto mode : {TNorvex::TObjectStreams::Disable, TNorvex::TObjectStreams::Generate})
  for (int32_t strength : {TNorvex::kStrengthRC4_128, TNorvex::kStrengthAES_256}) {
    SCOPED_TRACE(std::to_string(strength) + (mode == TNorvex::TObjectStreams::Generate ? " generate" : ""));
    const std::string encrypted = dir + "/e.pdf", decrypted = dir + "/d.pdf";
    TNorvex library;
    library.ObjectStreams = mode;
    ASSERT_EQ(library.EncryptFile(source, encrypted, "o", "u", strength, kAllRights), 1) << library.LastErrorCode();
    library.ObjectStreams = TNorvex::TObjectStreams::Disable;
    ASSERT_FALSE(library.Warnings().empty());
    EXPECT_NE(library.Warnings().back().find("object 4"), std::string::npos) << library.Warnings().back();
    EXPECT_EQ(ReadFile(encrypted).find("SECRET"), std::string::npos);
    ASSERT_EQ(library.DecryptFile(encrypted, decrypted, "u"), 1) << library.LastErrorCode();
    EXPECT_NE(ReadFile(decrypted).find("4 0 obj\n" + c.Expected + "\nendobj"), std::string::npos)
        << ReadFile(decrypted);
  }
}

INSTANTIATE_TEST_SUITE_P(Objects, DamagedCopies, testing::Range<size_t>(0, DamagedCases().size()),
                         [](const testing::TestParamInfo<size_t>& param) { return DamagedCases()[param.param].Name; });

TEST(DamagedCopy, AStringLeftOpenFailsTheCopyNamingTheObject) {
  const std::string dir = testsupport::TempDir("damaged-open-string");
  std::vector<tinypdf::TObject> objects = tinypdf::OnePage();
  objects.push_back({4, "<< /Title (open /Author (a) >>"});
  const std::string source = dir + "/source.pdf", encrypted = dir + "/e.pdf";
  ASSERT_TRUE(WriteFile(source, tinypdf::Classic(objects, "<< /Size 5 /Root 1 0 R /Info 4 0 R >>").Bytes));
  TNorvex library;
  EXPECT_EQ(library.EncryptFile(source, encrypted, "o", "u", TNorvex::kStrengthAES_256, kAllRights), 0);
  EXPECT_EQ(library.LastErrorCode(), TNorvex::kCodeDamaged);
  ASSERT_FALSE(library.Warnings().empty());
  EXPECT_NE(library.Warnings().back().find("object 4"), std::string::npos) << library.Warnings().back();
  EXPECT_FALSE(std::filesystem::exists(encrypted));
}

}  // namespace

// Objects the table lists that cannot be read (here entries that lead to another object's
// head) are null in the copy, as readers take them, and the copy names them.
TEST(DamagedCopy, ObjectsThatCannotBeReadAreNamed) {
  const std::string dir = testsupport::TempDir("damaged-unread");
  TNorvex library;
  ASSERT_EQ(library.EncryptFile(testsupport::DataPath("doc_edges.pdf"), dir + "/e.pdf", "o", "u",
                                TNorvex::kStrengthAES_256, kAllRights),
            1)
      << library.LastErrorCode();
  bool named = false;
  for (const std::string& warning : library.Warnings()) named |= warning.find("objects 4, 8 could not be read") == 0;
  EXPECT_TRUE(named);
}

// A stream without /Length gets one put first in its dictionary; the dictionary is not printed
// anew, which kept one value of a key given twice and lost the other.
TEST(DamagedCopy, AStreamWithoutLengthKeepsEveryValueOfItsDictionary) {
  const std::string dir = testsupport::TempDir("damaged-no-length");
  std::vector<tinypdf::TObject> objects = tinypdf::OnePage();
  objects[2].Body = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>";
  objects.push_back({4, "<< /Name (one) /Name (two) >>\nstream\nBT ET\nendstream"});
  const std::string source = dir + "/source.pdf", encrypted = dir + "/e.pdf", decrypted = dir + "/d.pdf";
  ASSERT_TRUE(WriteFile(source, tinypdf::Classic(objects, "<< /Size 5 /Root 1 0 R >>").Bytes));
  TNorvex library;
  ASSERT_EQ(library.EncryptFile(source, encrypted, "o", "u", TNorvex::kStrengthAES_256, kAllRights), 1)
      << library.LastErrorCode();
  ASSERT_EQ(library.DecryptFile(encrypted, decrypted, "u"), 1) << library.LastErrorCode();
  EXPECT_NE(ReadFile(decrypted).find("<< /Length 6 /Name (one) /Name (two) >>"), std::string::npos) << ReadFile(decrypted);
}
