// FirstPageFacts answers from the loaded document what a direct-access open of the same file
// with the same password answers: page count and first page size, or nothing where the open
// fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../smartaccess/TinyPdf.h"
#include "TestSupport.h"
#include "pdf/facade/uNorvex.h"

namespace {

// The defaulted == compares all four fields, so a failed open on both sides (all zeros) counts as
// agreement.
struct TFacts {
  int32_t Opened = 0;
  int32_t Pages = 0;
  double Width = 0;
  double Height = 0;
  bool operator==(const TFacts&) const = default;
};

// Lets gtest print both sides readably when EXPECT_EQ fails.
std::ostream& operator<<(std::ostream& out, const TFacts& f) {
  return out << "opened " << f.Opened << ", " << f.Pages << " pages, " << f.Width << " x " << f.Height;
}

// The facts of the loaded document after its password is given; a password given and refused
// leaves rejected set (the tool stops there).
TFacts FromDocument(const std::string& file, const std::string& password, bool* rejected = nullptr) {
  TNorvex norvex;
  TFacts facts;
  // A file that fails to load gives all-zero facts, which match only if DAOpenFile also returns 0.
  if (norvex.LoadFromFile(file) != 1) return facts;
  // An empty password is never counted as refused, even when SetPassword returns 0; rejected is
  // set only when a pointer is given.
  if (norvex.SetPassword(password) == 0 && !password.empty() && rejected) *rejected = true;
  // The return value becomes Opened, so it must be 1 on success to equal FromOpenHandle's Opened.
  facts.Opened = norvex.FirstPageFacts(facts.Pages, facts.Width, facts.Height);
  return facts;
}

TFacts FromOpenHandle(const std::string& file, const std::string& password) {
  TNorvex norvex;
  TFacts facts;
  const int32_t handle = norvex.DAOpenFile(file, password);
  // A zero handle means the open failed, and the facts stay all zero.
  if (!handle) return facts;
  facts.Opened = 1;
  facts.Pages = norvex.DAGetPageCount(handle);
  // Page 1 is looked up through DAFindPage, and the found page, not the number 1, feeds width and
  // height.
  const int32_t page = norvex.DAFindPage(handle, 1);
  facts.Width = norvex.DAGetPageWidth(handle, page);
  facts.Height = norvex.DAGetPageHeight(handle, page);
  norvex.DACloseFile(handle);
  return facts;
}

}  // namespace

TEST(PageFacts, EveryFixtureAnswersAsAnOpenHandle) {
  std::vector<std::string> files;
  // The fixture folder and its sibling hostile folder are both scanned; only .pdf entries count.
  for (const char* folder : {"", "/../hostile"})
    for (const auto& entry : std::filesystem::directory_iterator(std::string(PARVEX_TEST_DATA) + folder))
      if (entry.path().extension() == ".pdf") files.push_back(entry.path().string());
  // A wrong data path would leave the list nearly empty, and the loop below would then pass with
  // little or nothing checked.
  ASSERT_GT(files.size(), 100u);
  for (const std::string& file : files)
    for (const char* password : {"", "user", "owner"}) {
      bool rejected = false;
      const TFacts facts = FromDocument(file, password, &rejected);
      // A refused password is skipped because the document side stops there, while the handle side
      // only reports a failed open.
      if (!rejected) {
        EXPECT_EQ(facts, FromOpenHandle(file, password)) << file << " with '" << password << "'";
      }
    }
}

// Trees an open reads in its own way: no tree, no count, boxes inherited, missing or odd.
TEST(PageFacts, OddTreesAnswerAsAnOpenHandle) {
  using tinypdf::TObject;
  const std::string catalog = "<< /Type /Catalog /Pages 2 0 R >>";
  const std::string page = "<< /Type /Page /Parent 2 0 R >>";
  // The cases include an inherited, a missing and a referenced MediaBox, a nested Pages node, a
  // self-referring Kids, and catalogs without /Pages or of another type.
  const std::vector<std::vector<TObject>> cases = {
      {{1, catalog}, {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 300 400] >>"}, {3, page}},
      {{1, catalog}, {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"}, {3, page}},
      {{1, catalog}, {2, "<< /Type /Pages /Kids [3 0 R] >>"}, {3, page}},
      {{1, catalog}, {2, "<< /Type /Pages /Kids [3 0 R] /Count 4 0 R /MediaBox 5 0 R >>"}, {3, page}, {4, "1"},
       {5, "[10 20 110 220]"}},
      {{1, catalog}, {2, "<< /Type /Pages /Kids [4 0 R] /Count 1 /MediaBox [0 0 9 9] >>"}, {3, page},
       {4, "<< /Type /Pages /Parent 2 0 R /Kids [3 0 R] /Count 1 >>"}},
      {{1, catalog}, {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"}, {3, "<< /Type /Pages /MediaBox [0 0 5 5] >>"}},
      {{1, catalog}, {2, "<< /Type /Pages /Kids [2 0 R] /Count 5 >>"}},
      {{1, "<< /Type /Catalog >>"}},
      {{1, "<< /Type /Other /Pages 2 0 R >>"}, {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"}, {3, page}},
      {{1, "<< /Type /Catalog /Pages << /Type /Pages /Kids [3 0 R] /Count 1 >> >>"}, {3, page}},
  };
  const std::string folder = testsupport::TempDir("page_facts");
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string file = folder + "/case" + std::to_string(i) + ".pdf";
    testsupport::WriteFile(file, tinypdf::Classic(cases[i], "<< /Size 9 /Root 1 0 R >>").Bytes);
    const TFacts facts = FromDocument(file, "");
    EXPECT_EQ(facts, FromOpenHandle(file, "")) << "case " << i;
    // Every odd tree must still open, so agreement cannot come from both sides failing.
    EXPECT_EQ(facts.Opened, 1) << "case " << i;
  }
}
