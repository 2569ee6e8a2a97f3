// The signatures a file holds, counted alike by the loaded document and by a direct-access
// handle: signature fields (their own /FT or a parent's) with a /V dictionary, each field once.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "../document/DocTestPdf.h"
#include "TestSupport.h"
#include "pdf/facade/uNorvex.h"

namespace {

using TObjects = std::vector<std::pair<int, std::string>>;

// Objects 2 and 3 make the one-page tree every case shares, so each file loads as a document
// whatever its form holds. Case objects start at 10 so they never clash with numbers 1 to 3.
const std::pair<int, std::string> kPages = {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"};
const std::pair<int, std::string> kPage = {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>"};
// The signature dictionary that signed fields use as /V. Cases either give it its own object (11)
// or paste it inline into the field.
const std::string kSigValue = "<< /Type /Sig /Filter /Adobe.PPKLite /Contents <00> >>";

// Name becomes both the temp directory suffix and the gtest instance name. It must therefore be
// unique and hold only letters, digits and underscores.
struct TCase {
  const char* Name;
  std::string Form;   // the catalog's /AcroForm value
  TObjects Fields;    // objects from number 10 on
  // The count that both the loaded document and the direct-access handle must report.
  int32_t Expected;
};

// Catalog 1 takes the case's /AcroForm text verbatim, so Form may be a direct dictionary or a
// reference such as "10 0 R". The case's own objects are appended after the shared page objects,
// in the order given.
TObjects Objects(const TCase& c) {
  TObjects objects = {{1, "<< /Type /Catalog /Pages 2 0 R /AcroForm " + c.Form + " >>"}, kPages, kPage};
  objects.insert(objects.end(), c.Fields.begin(), c.Fields.end());
  return objects;
}

// An empty fixture; it exists only so that TEST_P can take TCase rows.
class SignatureCount : public ::testing::TestWithParam<TCase> {};

TEST_P(SignatureCount, LoadedDocumentAndHandleAgree) {
  // Each case writes to its own temp directory, so parallel or repeated cases never overwrite one
  // another's file.
  const std::string path = testsupport::TempDir(std::string("sigcount-") + GetParam().Name) + "/form.pdf";
  ASSERT_TRUE(testsupport::WriteFile(path, doctest_pdf::MakePdf(Objects(GetParam()))));
  TNorvex loaded;
  // A return of 1 counts as a successful load here. The assertion ends the test early, so
  // SignatureCount is never called on a document that failed to load.
  ASSERT_EQ(loaded.LoadFromFile(path), 1);
  EXPECT_EQ(loaded.SignatureCount(), GetParam().Expected);
  TNorvex direct;
  const int32_t handle = direct.DAOpenFile(path, "");
  // A handle of 0 means the open failed. The test then returns before DACloseFile, so there is
  // nothing to close.
  ASSERT_NE(handle, 0);
  EXPECT_EQ(direct.DASignatureCount(handle), GetParam().Expected);
  direct.DACloseFile(handle);
}

// Worked counts: in TypeInheritedFromParent, kid 11 takes /Sig from parent 10 and has /V, while
// kid 12 has no /V, giving 1. In KidsCycle, 10 reaches 11, which names 10 and itself, yet 10 is
// counted once, giving 1. In FieldsNotAnArray, /Fields resolves to a dictionary, so nothing is
// walked and the count is 0.
INSTANTIATE_TEST_SUITE_P(
    Forms, SignatureCount,
    ::testing::Values(
        TCase{"NoFields", "<< >>", {}, 0},
        TCase{"SignedField", "<< /Fields [10 0 R] >>", {{10, "<< /FT /Sig /T (S) /V 11 0 R >>"}, {11, kSigValue}}, 1},
        TCase{"DirectValueAndForm", "<< /Fields [<< /FT /Sig /T (S) /V " + kSigValue + " >>] >>", {}, 1},
        TCase{"UnsignedField", "<< /Fields [10 0 R] >>", {{10, "<< /FT /Sig /T (S) >>"}}, 0},
        TCase{"NullValue", "<< /Fields [10 0 R] >>", {{10, "<< /FT /Sig /T (S) /V null >>"}}, 0},
        TCase{"ValueOfAMissingObject", "<< /Fields [10 0 R] >>", {{10, "<< /FT /Sig /T (S) /V 99 0 R >>"}}, 0},
        TCase{"TextFieldWithValue", "<< /Fields [10 0 R] >>", {{10, "<< /FT /Tx /T (T) /V (text) >>"}}, 0},
        TCase{"TypeInheritedFromParent", "<< /Fields [10 0 R] >>",
              {{10, "<< /FT /Sig /T (P) /Kids [11 0 R 12 0 R] >>"},
               {11, "<< /Parent 10 0 R /T (a) /V " + kSigValue + " >>"},
               {12, "<< /Parent 10 0 R /T (b) >>"}},
              1},
        TCase{"ParentOfAnotherTypeOverridden", "<< /Fields [10 0 R] >>",
              {{10, "<< /FT /Tx /T (P) /Kids [11 0 R] >>"}, {11, "<< /FT /Sig /T (a) /V " + kSigValue + " >>"}}, 1},
        TCase{"TwoSignatures", "<< /Fields [10 0 R 11 0 R] >>",
              {{10, "<< /FT /Sig /T (a) /V " + kSigValue + " >>"}, {11, "<< /FT /Sig /T (b) /V " + kSigValue + " >>"}},
              2},
        TCase{"FieldListedTwiceCountsOnce", "<< /Fields [10 0 R 10 0 R] >>",
              {{10, "<< /FT /Sig /T (a) /V " + kSigValue + " >>"}}, 1},
        TCase{"KidsCycle", "<< /Fields [10 0 R] >>",
              {{10, "<< /FT /Sig /T (a) /V " + kSigValue + " /Kids [11 0 R] >>"},
               {11, "<< /T (b) /Kids [10 0 R 11 0 R] >>"}},
              1},
        TCase{"FormAndFieldsIndirect", "10 0 R",
              {{10, "<< /Fields 11 0 R >>"}, {11, "[12 0 R]"}, {12, "<< /FT /Sig /T (a) /V " + kSigValue + " >>"}},
              1},
        TCase{"FieldsNotAnArray", "<< /Fields 10 0 R >>", {{10, "<< /FT /Sig /V " + kSigValue + " >>"}}, 0},
        // Fields written in the array their own /Kids names: each field once, however the
        // array is reached again (at every level, each field would be counted anew).
        TCase{"DirectFieldInTheKidsArrayItNames", "<< /Fields [10 0 R] >>",
              {{10, "<< /T (p) /Kids 11 0 R >>"}, {11, "[<< /FT /Sig /T (a) /V " + kSigValue + " /Kids 11 0 R >>]"}},
              1},
        TCase{"DirectFieldsInTheFieldsArrayTheyName", "<< /Fields 11 0 R >>",
              {{11, "[<< /FT /Sig /T (a) /V " + kSigValue + " /Kids 11 0 R >> << /FT /Sig /T (b) /V " + kSigValue +
                        " /Kids 11 0 R >>]"}},
              2}),
    [](const ::testing::TestParamInfo<TCase>& row) { return std::string(row.param.Name); });

// Only the loaded document is checked in this test; the direct-access handle is not opened.
TEST(SignatureCountDepth, DeepKidsChainEndsAtItsBound) {
  // A chain of 1000 fields, the signed one at its end: beyond the walk's depth, so not counted,
  // and the walk ends.
  TObjects objects = {{1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R] >> >>"}, kPages, kPage};
  // Objects 10 to 1009 each name the next number as their only kid, so 1009 points at 1010.
  for (int n = 10; n < 1010; ++n) objects.push_back({n, "<< /T (f) /Kids [" + std::to_string(n + 1) + " 0 R] >>"});
  // The signed field sits 1001 levels below /Fields, counting objects 10 through 1010.
  objects.push_back({1010, "<< /FT /Sig /T (s) /V " + kSigValue + " >>"});
  const std::string path = testsupport::TempDir("sigdepth") + "/deep.pdf";
  ASSERT_TRUE(testsupport::WriteFile(path, doctest_pdf::MakePdf(objects)));
  TNorvex loaded;
  ASSERT_EQ(loaded.LoadFromFile(path), 1);
  // Expecting 0 rather than 1 shows that the depth bound cuts the walk off before it reaches 1010.
  // Reaching this line at all shows the walk returns instead of recursing without end.
  EXPECT_EQ(loaded.SignatureCount(), 0);
}

}  // namespace
