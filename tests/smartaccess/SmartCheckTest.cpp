// The read-back check finds a written object that does not hold what its source's text held:
// cut short, left unclosed, or missing a part, however its strings and white space changed.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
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

// Where object 4 stands among the objects of the copy: alone, or among so many that they are
// looked at in two halves at once, in the first half or in the second.
enum class TPlace { Alone, FirstOfMany, LastOfMany };

class WrittenCopyShapes : public testing::TestWithParam<std::tuple<size_t, TPlace>> {};

TEST_P(WrittenCopyShapes, AreComparedWithTheSource) {
  const TShapeCase c = ShapeCases()[std::get<0>(GetParam())];
  const TPlace place = std::get<1>(GetParam());
  constexpr int32_t kFillers = 30000;
  std::vector<tinypdf::TObject> objects = tinypdf::OnePage();
  TCopyExpectation expected;
  expected.PageCount = 1;
  expected.Objects = {{1, 0}, {2, 0}, {3, 0}};
  auto addFillers = [&](int32_t from) {
    for (int32_t n = from; n < from + kFillers; ++n) {
      objects.push_back({n, "(filler)"});
      expected.Objects.emplace_back(n, 0);
    }
  };
  // Object 4 first (the fillers after it), or last (the fillers before it, numbered from 6).
  if (place == TPlace::LastOfMany) addFillers(6);
  objects.push_back({4, c.Copy});
  expected.Objects.emplace_back(4, 0);
  const size_t caseAt = expected.Objects.size() - 1;
  objects.push_back({5, "(after)"});
  expected.Objects.emplace_back(5, 0);
  if (place == TPlace::FirstOfMany) addFillers(6);
  const int32_t size = place == TPlace::Alone ? 6 : 6 + kFillers;
  const tinypdf::TFile copy = tinypdf::Classic(objects, "<< /Size " + std::to_string(size) + " /Root 1 0 R >>");
  platform::TMemorySource file(copy.Bytes.data(), copy.Bytes.size());
  expected.Shapes.resize(expected.Objects.size());
  expected.Shapes[caseAt] = pdfsyntax::LexicalShape(c.Source, 0, c.Source.size());
  EXPECT_EQ(CheckWrittenCopy(file, expected), c.Verdict);
}

INSTANTIATE_TEST_SUITE_P(Objects, WrittenCopyShapes,
                         testing::Combine(testing::Range<size_t>(0, ShapeCases().size()),
                                          testing::Values(TPlace::Alone, TPlace::FirstOfMany, TPlace::LastOfMany)),
                         [](const testing::TestParamInfo<std::tuple<size_t, TPlace>>& param) {
                           const TPlace place = std::get<1>(param.param);
                           return std::string(ShapeCases()[std::get<0>(param.param)].Name) +
                                  (place == TPlace::Alone ? "" : place == TPlace::FirstOfMany ? "_FirstOfMany" : "_LastOfMany");
                         });

}  // namespace
