// info's page size is the first page's crop box, clipped to its media box, with the paper's
// name and the page's rotation, as pdfinfo gives them.
#include <gtest/gtest.h>

#include <sstream>

#include "../smartaccess/TinyPdf.h"
#include "CliRun.h"
#include "Commands.h"
#include "TestSupport.h"

namespace {

using clitest::Cli;
using clitest::Result;

// One row per test: the page and page-tree entries spliced into a one-page file, and what info,
// its JSON and pdfinfo should say of it.
struct Case {
  const char* Name;
  std::string Page;   // entries of the page besides /Type and /Parent
  std::string Pages;  // entries of the page tree's root besides /Type, /Kids and /Count
  const char* Size;   // as info and pdfinfo show it
  const char* Rotation;
  const char* Paper;  // info's JSON
};

// googletest prints a parameter through this in failure messages, so a failing row shows by its
// name instead of the struct's bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.Name; }

// The crop box is clipped to the media box before it is measured. [10 10 400 500] gives 390 x 490.
// [700 700 800 800] inside [0 0 612 792] keeps x from 700 to 612, shown as 0, and y from 700 to
// 792, which is 92. Rotation comes back within one turn: -90 as 270, 450 as 90. near_a4 (598 wide)
// is still named A4, but not_quite_a4 (593) is not.
const Case kCases[] = {
    {"letter", "/MediaBox [0 0 612 792]", "", "612 x 792 pts (letter)", "0", "\"letter\""},
    {"letter_landscape", "/MediaBox [0 0 792 612]", "", "792 x 612 pts (letter)", "0", "\"letter\""},
    {"a4", "/MediaBox [0 0 595.28 841.89]", "", "595.28 x 841.89 pts (A4)", "0", "\"A4\""},
    {"a5", "/MediaBox [0 0 420 595]", "", "420 x 595 pts (A5)", "0", "\"A5\""},
    {"no_paper", "/MediaBox [0 0 300 400]", "", "300 x 400 pts", "0", "null"},
    // pdfinfo's A5 is a little larger than 148 by 210 millimetres.
    {"a5_by_millimetres", "/MediaBox [0 0 419.528 595.276]", "", "419.528 x 595.276 pts", "0", "null"},
    {"a6", "/MediaBox [0 0 297.9 421.4]", "", "297.9 x 421.4 pts (A6)", "0", "\"A6\""},
    {"near_a4", "/MediaBox [0 0 598 842]", "", "598 x 842 pts (A4)", "0", "\"A4\""},
    {"not_quite_a4", "/MediaBox [0 0 593 842]", "", "593 x 842 pts", "0", "null"},
    {"crop_box", "/MediaBox [0 0 612 792] /CropBox [10 10 400 500]", "", "390 x 490 pts", "0", "null"},
    {"crop_box_clipped", "/MediaBox [0 0 612 792] /CropBox [-10 -10 700 900]", "", "612 x 792 pts (letter)", "0",
     "\"letter\""},
    {"crop_box_outside", "/MediaBox [0 0 612 792] /CropBox [700 700 800 800]", "", "0 x 92 pts", "0", "null"},
    {"rotated", "/MediaBox [0 0 595 842] /Rotate 90", "", "595 x 842 pts (A4)", "90", "\"A4\""},
    {"rotated_negative", "/MediaBox [0 0 612 792] /Rotate -90", "", "612 x 792 pts (letter)", "270", "\"letter\""},
    {"rotated_past_a_turn", "/MediaBox [0 0 612 792] /Rotate 450", "", "612 x 792 pts (letter)", "90", "\"letter\""},
    {"inherited", "", "/MediaBox [0 0 612 792] /CropBox [0 0 306 396] /Rotate 180", "306 x 396 pts", "180", "null"},
};

class PageSize : public testing::TestWithParam<Case> {};

TEST_P(PageSize, IsTheCropBoxWithPaperAndRotation) {
  const Case& c = GetParam();
  // A folder per row, so rows never write the same file.
  const std::string file = testsupport::TempDir(std::string("cli-page-size-") + c.Name) + "/page.pdf";
  // Object 3 is the only page, and entries in c.Pages sit on the tree's root; the inherited row
  // shows the page taking its boxes and rotation from there.
  const std::vector<tinypdf::TObject> objects = {
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 " + c.Pages + " >>"},
      {3, "<< /Type /Page /Parent 2 0 R " + c.Page + " >>"}};
  // The trailer's /Size of 4 is one more than the highest object number, 3.
  ASSERT_TRUE(testsupport::WriteFile(file, tinypdf::Classic(objects, "<< /Size 4 /Root 1 0 R >>").Bytes));
  const Result text = Cli({"info", file});
  ASSERT_EQ(text.Status, 0) << text.Err;
  EXPECT_EQ(testsupport::ReportField(text.Out, "Page size"), c.Size);
  EXPECT_EQ(testsupport::ReportField(text.Out, "Page rotation"), std::string(c.Rotation) + " degrees");
  const Result json = Cli({"info", file, "--json"});
  // The JSON is matched as text, so page_rotation must come right before paper, with a newline and
  // two spaces between them.
  EXPECT_NE(json.Out.find("\"page_rotation\": " + std::string(c.Rotation) + ",\n  \"paper\": " + c.Paper + ",\n"),
            std::string::npos)
      << json.Out;
  // Without pdfinfo the row passes on info's own output alone.
  if (!testsupport::HaveTool("pdfinfo")) return;
  EXPECT_EQ(testsupport::PdfInfoField(file, "Page size"), c.Size);
  EXPECT_EQ(testsupport::PdfInfoField(file, "Page rot"), c.Rotation);
}

// Names come from Case::Name, so each must be unique and usable in a test name.
INSTANTIATE_TEST_SUITE_P(Boxes, PageSize, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& row) { return std::string(row.param.Name); });

}  // namespace
