// The page tree: page lookup through /Kids, media boxes up /Parent, and trees that loop.
#include <gtest/gtest.h>

#include "DocTestPdf.h"

using doctest_pdf::Load;
using doctest_pdf::MakePdf;

namespace {

// The catalog is object 1, because MakePdf's trailer says /Root 1 0 R. It points at object 2, so
// every test here builds its page-tree root as object 2.
const std::string kCatalog = "<< /Type /Catalog /Pages 2 0 R >>";

// This is a reverse lookup from a dictionary pointer to its object number, by scanning the loaded
// objects. It returns 0 for null or for any dictionary not held directly by an object. Object
// numbers here start at 1, so 0 cannot be mistaken for a match.
int32_t ObjNumOf(TPDFDocument& doc, TPDFDictionary* dict) {
  for (TPDFIndObj* object : doc.Objects)
    if (object->Loaded && object->Value == dict) return object->ObjNum;
  return 0;
}

}  // namespace

// Page 3 is found by skipping node 3's /Count of 2 and landing on object 6, directly under the
// root. Page 2 enters node 3, because its count covers pages 1 and 2, and takes its second kid,
// object 5.
TEST(PageTree, LookupWalksKidsCountingPages) {
  // Root /Kids [A B]: A holds pages 4 and 5, B is page 6.
  auto doc = Load(MakePdf({{1, kCatalog},
                           {2, "<< /Type /Pages /Count 3 /Kids [3 0 R 6 0 R] >>"},
                           {3, "<< /Type /Pages /Count 2 /Kids [4 0 R 5 0 R] /Parent 2 0 R >>"},
                           {4, "<< /Type /Page /Parent 3 0 R >>"},
                           {5, "<< /Type /Page /Parent 3 0 R >>"},
                           {6, "<< /Type /Page /Parent 2 0 R >>"}}));
  ASSERT_NE(doc, nullptr);
  TPDFPageTree& tree = *doc->PageTree;
  EXPECT_EQ(tree.GetPageCount(), 3);
  EXPECT_EQ(ObjNumOf(*doc, tree.FindPageDictionary(3)), 6);
  // After a lookup, LastParent is the node that held the page. For page 3 that is the root; for
  // page 2 it becomes node 3, and LastRefObjNum becomes 5.
  EXPECT_EQ(tree.LastParent, tree.Root);
  EXPECT_EQ(ObjNumOf(*doc, tree.FindPageDictionary(2)), 5);
  EXPECT_EQ(ObjNumOf(*doc, tree.LastParent), 3);
  EXPECT_EQ(tree.LastRefObjNum, 5);
  // 0 and -1 are below the first page and 4 is past the root's /Count of 3, so none of them finds
  // a page.
  for (int32_t n : {0, -1, 4}) EXPECT_EQ(tree.FindPageDictionary(n), nullptr) << n;
}

// Node 3 has no /Count, so the walk counts it as holding no pages. Page 1 therefore lands on
// object 6, and page 3 finds nothing even though the root's /Count says 3.
TEST(PageTree, NodeWithoutCountHidesItsPages) {
  auto doc = Load(MakePdf({{1, kCatalog},
                           {2, "<< /Type /Pages /Count 3 /Kids [3 0 R 6 0 R] >>"},
                           {3, "<< /Type /Pages /Kids [4 0 R 5 0 R] >>"},
                           {4, "<< /Type /Page >>"},
                           {5, "<< /Type /Page >>"},
                           {6, "<< /Type /Page >>"}}));
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(ObjNumOf(*doc, doc->PageTree->FindPageDictionary(1)), 6);
  EXPECT_EQ(doc->PageTree->FindPageDictionary(3), nullptr);
}

// Only object 5 counts as a page. The direct dictionary, the /Annot and the string are all passed
// over, so page 2 is missing despite /Count 2.
TEST(PageTree, KidsWrittenDirectlyOrOfOtherTypesAreSkipped) {
  auto doc = Load(MakePdf({{1, kCatalog},
                           {2, "<< /Type /Pages /Count 2 /Kids [<< /Type /Page >> 3 0 R 4 0 R 5 0 R] >>"},
                           {3, "<< /Type /Annot >>"},
                           {4, "(not a dictionary)"},
                           {5, "<< /Type /Page /MediaBox [0 0 10 20] >>"}}));
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(ObjNumOf(*doc, doc->PageTree->FindPageDictionary(1)), 5);
  EXPECT_EQ(doc->PageTree->FindPageDictionary(2), nullptr);
}

TEST(PageTree, PageSizes) {
  // Each case gives page 3's dictionary and extra text for root 2's dictionary. The first is
  // inherited through /Parent. The second has reversed corners, so the size is the absolute
  // difference: 612 by 792. The third is a box given by reference to object 4. The fourth has /W
  // counted as 0, so the width is |0 - 0|. The fifth has a string box, which falls back to the
  // parent's box. The last shows that /CropBox and /Rotate leave the /MediaBox size unchanged.
  struct TCase {
    std::string Page;
    std::string Parent;
    double Width, Height;
  } cases[] = {
      {"<< /Type /Page /Parent 2 0 R >>", "/MediaBox [0 0 595 842]", 595, 842},
      {"<< /Type /Page /MediaBox [612 792 0 0] >>", "", 612, 792},
      {"<< /Type /Page /MediaBox 4 0 R >>", "", 300, 400},
      {"<< /Type /Page /MediaBox [0 0 /W 10] >>", "", 0, 10},  // a non-number counts as 0
      {"<< /Type /Page /MediaBox (box) /Parent 2 0 R >>", "/MediaBox [0 0 50 60]", 50, 60},
      {"<< /Type /Page /CropBox [0 0 1 1] /Rotate 90 /MediaBox [0 0 200 100] >>", "", 200, 100},
  };
  for (const TCase& c : cases) {
    // Object 4 is written in every case, but only the case whose /MediaBox is 4 0 R reads it.
    auto doc = Load(MakePdf({{1, kCatalog},
                             {2, "<< /Type /Pages /Count 1 /Kids [3 0 R] " + c.Parent + " >>"},
                             {3, c.Page},
                             {4, "[0 0 300 400]"}}));
    ASSERT_NE(doc, nullptr) << c.Page;
    EXPECT_DOUBLE_EQ(doc->PageTree->GetPageWidth(), c.Width) << c.Page;
    EXPECT_DOUBLE_EQ(doc->PageTree->GetPageHeight(), c.Height) << c.Page;
    // An inherited box is read, not copied onto the page.
    if (!c.Parent.empty() && c.Page.find("MediaBox") == std::string::npos) {
      // This is checked only when the root has a box and the page has none, which is the only case
      // where the size can come from inheritance.
      EXPECT_EQ(doc->PageTree->CurrentPageDict->IndexOf("MediaBox"), -1);
    }
  }
}

TEST(PageTree, PageWithoutAnyBoxGetsTheDefault) {
  // The loop runs twice: once with a root that has no box (612 by 792 expected) and once with a
  // root box of 100 by 50. Page 3 has no /Parent in either run.
  for (const std::string& rootBox : {std::string(), std::string("/MediaBox [0 0 100 50]")}) {
    auto doc = Load(MakePdf({{1, kCatalog},
                             {2, "<< /Type /Pages /Count 1 /Kids [3 0 R] " + rootBox + " >>"},
                             {3, "<< /Type /Page >>"}}));
    ASSERT_NE(doc, nullptr);
    TPDFPageTree& tree = *doc->PageTree;
    // The root's box is not inherited by a page without /Parent, but it sets the default.
    const double width = rootBox.empty() ? 612 : 100;
    const double height = rootBox.empty() ? 792 : 50;
    EXPECT_DOUBLE_EQ(tree.GetPageWidth(), width);
    EXPECT_DOUBLE_EQ(tree.GetPageHeight(), height);
    // A size query reads; the page gets no box.
    EXPECT_EQ(tree.CurrentPageDict->IndexOf("MediaBox"), -1);
  }
}

// Page 3's /Parent chain runs 5, 6, 5 without end, and node 4 lists itself as its only kid. Both
// walks must stop rather than loop.
TEST(PageTree, ParentLoopAndKidsLoopStop) {
  auto doc = Load(MakePdf({{1, kCatalog},
                           {2, "<< /Type /Pages /Count 3 /Kids [3 0 R 4 0 R] >>"},
                           {3, "<< /Type /Page /Parent 5 0 R >>"},
                           {4, "<< /Type /Pages /Count 2 /Kids [4 0 R] >>"},
                           {5, "<< /Type /Pages /Parent 6 0 R >>"},
                           {6, "<< /Type /Pages /Parent 5 0 R >>"}}));
  ASSERT_NE(doc, nullptr);
  TPDFPageTree& tree = *doc->PageTree;
  EXPECT_DOUBLE_EQ(tree.GetPageWidth(), 612);  // the /Parent walk gave up
  // Page 1 is object 3. Page 2 would have to come from node 4, whose only kid is node 4 again.
  EXPECT_EQ(tree.FindPageDictionary(2), nullptr);
  tree.SetCurrentPage(3);
  // Page 3 is within /Count, so the selection is attempted. The lookup fails, CurrentPage still
  // reads 1, the page dictionary is cleared, and sizes then read 0. This differs from the
  // out-of-range case in the next test.
  EXPECT_EQ(tree.CurrentPage, 1);
  EXPECT_EQ(tree.CurrentPageDict, nullptr);
  EXPECT_DOUBLE_EQ(tree.GetPageWidth(), 0);
}

// The /Count of 2,000,000,000 is reported as written. Lookup only visits the two listed kids, both
// object 3, so page 2 is found, and page 1,999,999,999 runs out of kids after two steps instead of
// costing one step per page.
TEST(PageTree, HugeCountCostsNothing) {
  auto doc = Load(MakePdf({{1, kCatalog},
                           {2, "<< /Type /Pages /Count 2000000000 /Kids [3 0 R 3 0 R] >>"},
                           {3, "<< /Type /Page /MediaBox [0 0 5 5] >>"}}));
  ASSERT_NE(doc, nullptr);
  TPDFPageTree& tree = *doc->PageTree;
  EXPECT_EQ(tree.GetPageCount(), 2000000000);
  EXPECT_NE(tree.FindPageDictionary(2), nullptr);
  EXPECT_EQ(tree.FindPageDictionary(1999999999), nullptr);
}

TEST(PageTree, SelectionKeepsOrRestoresThePage) {
  auto doc = Load(MakePdf({{1, kCatalog},
                           {2, "<< /Type /Pages /Count 2 /Kids [3 0 R 4 0 R] >>"},
                           {3, "<< /Type /Page /MediaBox [0 0 1 1] >>"},
                           {4, "<< /Type /Page /MediaBox [0 0 2 2] >>"}}));
  ASSERT_NE(doc, nullptr);
  TPDFPageTree& tree = *doc->PageTree;
  // Loading selects page 1.
  EXPECT_EQ(tree.CurrentPage, 1);
  tree.SetCurrentPage(2);
  EXPECT_EQ(tree.CurrentPage, 2);
  EXPECT_DOUBLE_EQ(tree.GetPageWidth(), 2);
  // Numbers outside 1 to 2 are refused outright: page 2 stays selected and its width stays 2.
  for (int32_t outside : {0, 3, -5}) {
    tree.SetCurrentPage(outside);
    EXPECT_EQ(tree.CurrentPage, 2) << outside;
    EXPECT_DOUBLE_EQ(tree.GetPageWidth(), 2) << outside;
  }
}

// A tree with no root counts 0 pages and refuses page 1, leaving CurrentPage at 0.
// ReportPageObject still calls OnNeedObject exactly once.
TEST(PageTree, EmptyTree) {
  TPDFPageTree tree;
  EXPECT_EQ(tree.GetPageCount(), 0);
  tree.SetCurrentPage(1);
  EXPECT_EQ(tree.CurrentPage, 0);
  EXPECT_DOUBLE_EQ(tree.GetPageWidth(), 0);
  int reported = 0;
  tree.OnNeedObject = [&](int32_t, int32_t) { ++reported; };
  tree.ReportPageObject();
  EXPECT_EQ(reported, 1);
}
