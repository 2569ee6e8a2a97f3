// The read-back check finds a written object that does not hold what its source's text held:
// cut short, left unclosed, or missing a part, however its strings and white space changed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TinyPdf.h"
#include "pdf/platform/uPlatformFile.h"
#include "pdf/smartaccess/uPDFSmartCheck.h"
#include "pdf/syntax/uPDFLexer.h"

namespace {

struct TShapeCase {
  const char* Name;
  std::string Source;  // object 4's text in the source
  std::string Copy;    // and in the copy
  TCopyVerdict Verdict;
};

std::vector<TShapeCase> ShapeCases() {
  const std::string longArray = "[" + std::string(3u << 20, ' ') + "(far) 1]";
  return {
      {"StringsRewritten", "<< /A (x) /B [1 2] >>", "<< /A <78> /B [ 1 2 ] >>", TCopyVerdict::Sound},
      {"CommentLeftOut", "<< /A 1 % note [\n>>", "<< /A 1 \n>>", TCopyVerdict::Sound},
      {"StreamDataNotLookedAt", "<< /Length 3 >>\nstream\n[[(\nendstream", "<< /Length 3 >>\nstream\n]]>\nendstream",
       TCopyVerdict::Sound},
      {"CutAndLeftOpen", "[[[1]]]", "[[[1", TCopyVerdict::ObjectCut},
      {"CutAndClosed", "<< /A 1 /B (t) word ] (u) >>", "<< /A 1 /B (t) >>", TCopyVerdict::ObjectCut},
      {"KeyGivenTwiceDropped", "<< /A (one) /A (two) >>", "<< /A (two) >>", TCopyVerdict::ObjectCut},
      {"LongValueWhole", longArray, longArray, TCopyVerdict::Sound},
      {"LongValueCut", longArray, longArray.substr(0, longArray.size() - 8), TCopyVerdict::ObjectCut},
  };
}

class WrittenCopyShapes : public testing::TestWithParam<size_t> {};

TEST_P(WrittenCopyShapes, AreComparedWithTheSource) {
  const TShapeCase c = ShapeCases()[GetParam()];
  std::vector<tinypdf::TObject> objects = tinypdf::OnePage();
  objects.push_back({4, c.Copy});
  objects.push_back({5, "(after)"});
  const tinypdf::TFile copy = tinypdf::Classic(objects, "<< /Size 6 /Root 1 0 R >>");
  platform::TMemorySource file(copy.Bytes.data(), copy.Bytes.size());
  TCopyExpectation expected;
  expected.PageCount = 1;
  expected.Objects = {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}};
  expected.Shapes.resize(expected.Objects.size());
  expected.Shapes[3] = pdfsyntax::LexicalShape(c.Source, 0, c.Source.size());
  EXPECT_EQ(CheckWrittenCopy(file, expected), c.Verdict);
}

INSTANTIATE_TEST_SUITE_P(Objects, WrittenCopyShapes, testing::Range<size_t>(0, ShapeCases().size()),
                         [](const testing::TestParamInfo<size_t>& param) { return ShapeCases()[param.param].Name; });

}  // namespace
