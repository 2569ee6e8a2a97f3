// Loading through the facade: the document list grows by each successful load and selects
// it; a failed load changes nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "DocTestPdf.h"
#include "TestSupport.h"
#include "pdf/document/uPDFDocument.h"
#include "pdf/facade/uNorvex.h"
#include "pdf/platform/uPlatformFile.h"

using testsupport::DataPath;
using testsupport::ReadFile;

TEST(NorvexLoad, StartsWithOneBlankDocument) {
  TNorvex norvex;
  EXPECT_EQ(norvex.DocumentCount(), 1);
  TPDFDocument& blank = norvex.SelectedDocumentObject();
  EXPECT_EQ(blank.PageTree->GetPageCount(), 1);
  EXPECT_DOUBLE_EQ(blank.PageTree->GetPageWidth(), 612);
  EXPECT_EQ(norvex.Linearized(), 0);
}

// A fresh facade already holds one blank document, so the count runs 1, 2, 3 and then 5 here.
// Loading the same file twice still gives two separate documents.
TEST(NorvexLoad, EachLoadAppendsAndSelects) {
  TNorvex norvex;
  ASSERT_EQ(norvex.LoadFromFile(DataPath("doc_tree.pdf")), 1);
  EXPECT_EQ(norvex.DocumentCount(), 2);
  TPDFDocument* first = &norvex.SelectedDocumentObject();
  EXPECT_EQ(first->PageTree->GetPageCount(), 5);

  ASSERT_EQ(norvex.LoadFromFile(DataPath("doc_tree.pdf")), 1);
  EXPECT_EQ(norvex.DocumentCount(), 3);
  // The second load made a new document rather than reusing or replacing the first, so the
  // selection moved to a different object.
  EXPECT_NE(&norvex.SelectedDocumentObject(), first);

  std::istringstream stream(ReadFile(DataPath("doc_linearized.pdf")));
  ASSERT_EQ(norvex.LoadFromStream(stream), 1);
  // Linearized() reports on the selected document only. It reads 1 right after the linearized file
  // is loaded and 0 once the next load selects doc_update.
  EXPECT_EQ(norvex.Linearized(), 1);
  ASSERT_EQ(norvex.LoadFromString(ReadFile(DataPath("doc_update.pdf"))), 1);
  EXPECT_EQ(norvex.Linearized(), 0);
  EXPECT_EQ(norvex.DocumentCount(), 5);
}

// Three kinds of failure are tried: bad text after a valid header, a path that does not exist, and
// an empty stream. Each returns 0. The count stays at 2, the selection is untouched, and
// LastErrorCode still reads 0 afterwards.
TEST(NorvexLoad, FailedLoadChangesNothing) {
  TNorvex norvex;
  ASSERT_EQ(norvex.LoadFromString(ReadFile(DataPath("doc_tree.pdf"))), 1);
  TPDFDocument* selected = &norvex.SelectedDocumentObject();
  EXPECT_EQ(norvex.LoadFromString("%PDF-1.4\nnot a pdf"), 0);
  EXPECT_EQ(norvex.LoadFromFile(DataPath("no_such_file.pdf")), 0);
  std::istringstream empty;
  EXPECT_EQ(norvex.LoadFromStream(empty), 0);
  EXPECT_EQ(norvex.DocumentCount(), 2);
  EXPECT_EQ(&norvex.SelectedDocumentObject(), selected);
  EXPECT_EQ(norvex.LastErrorCode(), 0);
}

TEST(NorvexLoad, CheckObjectsLoadsTheSelectedDocument) {
  TNorvex norvex;
  ASSERT_EQ(norvex.LoadFromFile(DataPath("doc_objstreams.pdf")), 1);
  TPDFDocument& doc = norvex.SelectedDocumentObject();
  // Right after loading, fewer than all but two of the objects have been parsed. This gap is what
  // makes the later check of every object's Loaded flag meaningful.
  EXPECT_LT(doc.ParsedCount(), static_cast<int64_t>(doc.Objects.size()) - 2);
  EXPECT_EQ(norvex.CheckObjects(), 1);
  for (TPDFIndObj* object : doc.Objects) EXPECT_TRUE(object->Loaded) << object->ObjNum;
}

// A file above the whole-read size is read on demand: its objects load as from memory, the
// file is not kept locked, and a new file renamed over it does not change what is read.
TEST(NorvexLoad, LargeFileIsReadOnDemandWithoutKeepingALock) {
  // 5 << 20 is 5,242,880 bytes of 'x'. This is object 4's stream data, which page 3 names through
  // its resources.
  const std::string data(5 << 20, 'x');
  doctest_pdf::TTestPdf pdf;
  pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.Obj(2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>");
  pdf.Obj(3, "<< /Type /Page /MediaBox [0 0 300 200] /Resources << /XObject << /Im 4 0 R >> >> >>");
  pdf.Obj(4, "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream");
  const std::string dir = testsupport::TempDir("norvex_large");
  const std::string path = dir + "/large.pdf";
  ASSERT_TRUE(testsupport::WriteFile(path, pdf.Finish()));

  TNorvex norvex;
  ASSERT_EQ(norvex.LoadFromFile(path), 1);
  TPDFDocument& doc = norvex.SelectedDocumentObject();
  EXPECT_FALSE(doc.FileText.InMemory());
  EXPECT_DOUBLE_EQ(doc.PageTree->GetPageWidth(), 300);

  // Opening the path for exclusive read and write only succeeds if no other handle keeps it
  // shared, so this shows the loaded document holds no lock on the file.
  platform::TFile writer;
  EXPECT_TRUE(writer.Open(path, platform::TFileShare::ReadWriteExclusive));
  writer.Close();
  ASSERT_TRUE(testsupport::WriteFile(dir + "/other.pdf", "replaced"));
  ASSERT_EQ(std::rename((dir + "/other.pdf").c_str(), path.c_str()), 0);

  // Object 4 is read only after the rename, and it still yields all 5,242,880 bytes rather than
  // the eight bytes of "replaced".
  TPDFStream* image = As<TPDFStream>(doc.GetLoadedValue(doc.FindObject(4, 0)));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->Data, data);
}
