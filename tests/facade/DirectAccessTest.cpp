/*
 * Tests the facade's direct access: DAOpenFile turns a path and password into a file handle,
 * DAFindPage turns a 1-based page number into a page handle, the size, crop and rotation queries
 * take both handles, and DACloseFile ends the handle. The results are checked against qpdf and
 * pdfinfo, and against forged, foreign and closed handle values. Open handles are checked against
 * file sharing, both from the same object and from others. Each failing call must set
 * LastErrorCode, and each success must clear it, so the tests often run a good call first and then
 * the one they test.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "../smartaccess/TinyPdf.h"
#include "TestSupport.h"
#include "pdf/facade/uNorvex.h"
#include "pdf/platform/uPlatformFile.h"

using testsupport::DataPath;

namespace {

// Width and height of a box, taken as the difference of its corners, so that they compare directly
// with the facade's page sizes.
struct TSize {
  double Width, Height;
};

// Page sizes as pdfinfo reports them (media boxes, inherited and normalised).
std::vector<TSize> PeerPageSizes(const std::string& file, int pages) {
  // pdfinfo with -box prints several boxes per page, and the scan below keeps only the MediaBox
  // lines, in the order they come. For example, "Page 1 MediaBox: 0.00 0.00 612.00 792.00" gives
  // 612 by 792. Any other output yields fewer sizes, which the caller's size assertion catches.
  std::string out;
  testsupport::Run("pdfinfo -opw owner -f 1 -l " + std::to_string(pages) + " -box " + testsupport::Quote(file) +
                       " 2>/dev/null",
                   &out);
  std::vector<TSize> sizes;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    double x1, y1, x2, y2;
    int page;
    // A line counts only when all five fields match. CropBox, BleedBox and other lines fail on the
    // literal "MediaBox:".
    if (std::sscanf(line.c_str(), "Page %d MediaBox: %lf %lf %lf %lf", &page, &x1, &y1, &x2, &y2) == 5)
      sizes.push_back({x2 - x1, y2 - y1});
  }
  return sizes;
}

// If qpdf fails or prints nothing, atoi gives 0, and the caller's ASSERT_GT reports that rather
// than comparing against a bogus count.
int PeerPageCount(const std::string& file) {
  std::string out;
  testsupport::Run("qpdf --password=owner --show-npages " + testsupport::Quote(file) + " 2>/dev/null", &out);
  return std::atoi(out.c_str());
}

// Each tag gets its own temporary folder, so files that one test holds open or damages lie apart
// from those of other tests.
std::string TempCopy(const std::string& tag, const std::string& bytes) {
  std::string path = testsupport::TempDir(tag) + "/file.pdf";
  testsupport::WriteFile(path, bytes);
  return path;
}

}  // namespace

// Every fixture, every kind of password: which open, and what they then report agrees
// with the peers.
TEST(DirectAccess, FixturesOpenWithTheRightPasswordsAndAgreeWithPeers) {
  REQUIRE_TOOL("qpdf");
  REQUIRE_TOOL("pdfinfo");
  // The four flags say whether the empty, "user", "owner" and "wrong" passwords open the file.
  // Unencrypted fixtures open with any of them. The *_empty fixtures have an empty user password,
  // so "user" fails there, while the owner password opens every fixture.
  struct {
    const char* file;
    bool empty, user, owner, wrong;
  } cases[] = {
      {"da_classic.pdf", true, true, true, true},
      {"da_objstm.pdf", true, true, true, true},
      {"da_update.pdf", true, true, true, true},
      {"da_hybrid.pdf", true, true, true, true},
      {"da_wide.pdf", true, true, true, true},
      {"da_linearized.pdf", true, true, true, true},
      {"da_tree.pdf", true, true, true, true},
      {"sample.pdf", true, true, true, true},
      {"da_rc4_40_empty.pdf", true, false, true, false},
      {"da_rc4_40_user.pdf", false, true, true, false},
      {"da_rc4_128_empty.pdf", true, false, true, false},
      {"da_rc4_128_user.pdf", false, true, true, false},
      {"da_rc4_128_objstm.pdf", false, true, true, false},
  };
  TNorvex norvex;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string file = DataPath(c.file);
    const std::pair<const char*, bool> passwords[] = {
        {"", c.empty}, {"user", c.user}, {"owner", c.owner}, {"wrong", c.wrong}};
    for (const auto& [password, opens] : passwords) {
      int32_t handle = norvex.DAOpenFile(file, password);
      EXPECT_EQ(handle != 0, opens) << "password \"" << password << "\"";
      // Every handle opened here is closed at once, so the count checked at the end reflects only
      // handles that were left open.
      if (handle) {
        EXPECT_EQ(norvex.DACloseFile(handle), 1);
      }
    }

    // The owner password opens every fixture in the table, and the peers are run with the same
    // password.
    int32_t handle = norvex.DAOpenFile(file, "owner");
    ASSERT_NE(handle, 0);
    const int pages = PeerPageCount(file);
    ASSERT_GT(pages, 0);
    EXPECT_EQ(norvex.DAGetPageCount(handle), pages);
    std::vector<TSize> sizes = PeerPageSizes(file, pages);
    // One media box per page must have been parsed, or the peer's output could not be matched page
    // by page.
    ASSERT_EQ(static_cast<int>(sizes.size()), pages);
    for (int page = 1; page <= pages; ++page) {
      int32_t pageRef = norvex.DAFindPage(handle, page);
      ASSERT_NE(pageRef, 0) << "page " << page;
      EXPECT_NEAR(norvex.DAGetPageWidth(handle, pageRef), sizes[page - 1].Width, 0.01) << "page " << page;
      EXPECT_NEAR(norvex.DAGetPageHeight(handle, pageRef), sizes[page - 1].Height, 0.01) << "page " << page;
    }
    // Page numbers run from 1 to the count. Zero, negative numbers and numbers past the end give
    // no page handle.
    EXPECT_EQ(norvex.DAFindPage(handle, 0), 0);
    EXPECT_EQ(norvex.DAFindPage(handle, pages + 1), 0);
    EXPECT_EQ(norvex.DAFindPage(handle, -1), 0);
    EXPECT_EQ(norvex.DACloseFile(handle), 1);
  }
  // Zero here shows that each DAOpenFile in the loop was matched by a DACloseFile.
  EXPECT_EQ(norvex.DAHandleCount(), 0);
}

// A handle reads its file with other readers admitted (in this object, another one, and
// anything that opens it to read) and writers locked out until the last handle closes.
TEST(DirectAccess, AHeldFileAdmitsReadersAndKeepsWritersOut) {
  TNorvex norvex;
  const std::string file = TempCopy("da_held", testsupport::ReadFile(DataPath("sample.pdf")));
  int32_t first = norvex.DAOpenFile(file, "");
  ASSERT_NE(first, 0);
  const int32_t second = norvex.DAOpenFile(file, "");
  EXPECT_NE(second, 0);
  EXPECT_NE(second, first);
  TNorvex other;
  const int32_t third = other.DAOpenFile(file, "");
  EXPECT_NE(third, 0);
  EXPECT_EQ(other.DAGetPageCount(third), 2);
  // Another plain reader is let in while three handles from two objects hold the file.
  platform::TFile reader;
  EXPECT_TRUE(reader.Open(file, platform::TFileShare::ReadDenyWrite));
  reader.Close();
  platform::TFile writer;
  // A writer is kept out while any handle holds the file.
  EXPECT_FALSE(writer.Open(file, platform::TFileShare::ReadWriteExclusive));
  EXPECT_EQ(norvex.DACloseFile(first), 1);
  EXPECT_EQ(norvex.DACloseFile(second), 1);
  // The handle held by the other object still keeps the writer out after both of this object's
  // handles are closed.
  EXPECT_FALSE(writer.Open(file, platform::TFileShare::ReadWriteExclusive));
  EXPECT_EQ(other.DACloseFile(third), 1);
  // Only once the last handle from either object is closed does the exclusive open succeed.
  EXPECT_TRUE(writer.Open(file, platform::TFileShare::ReadWriteExclusive));
  writer.Close();
  int32_t again = norvex.DAOpenFile(file, "");
  EXPECT_NE(again, 0);
  EXPECT_NE(again, first);  // a new value, not the closed one
}

// Every failure of a direct-access operation says why in the last error code; a success
// clears it.
TEST(DirectAccess, FailuresSetTheirCodes) {
  const std::string missing = testsupport::TempDir("da_code_missing") + "/absent.pdf";
  const std::string folder = testsupport::TempDir("da_code_folder");
  const std::string notPdf = TempCopy("da_code_not_pdf", "hello, world\n");
  const std::string noCatalog =
      TempCopy("da_code_no_catalog", tinypdf::Classic({{1, "<< /Type /Pages >>"}}, "<< /Size 2 >>").Bytes);
  // The /Encrypt dictionary names a filter other than the standard password handler, so the open
  // is refused with kCodeNotStandard rather than being treated as a wrong password.
  std::vector<tinypdf::TObject> pubsec = tinypdf::OnePage();
  pubsec.push_back({4, "<< /Filter /Adobe.PubSec /V 4 /R 4 /P -4 >>"});
  const std::string certificate = TempCopy(
      "da_code_pubsec", tinypdf::Classic(pubsec, "<< /Size 5 /Root 1 0 R /Encrypt 4 0 R /ID [<01> <01>] >>").Bytes);
  const struct {
    const char* name;
    std::string file;
    const char* password;
    int32_t code;
  } opens[] = {
      {"missing", missing, "", TNorvex::kCodeInputUnopened},
      {"folder", folder, "", TNorvex::kCodeInputUnopened},
      {"not a PDF", notPdf, "", TNorvex::kCodeDamaged},
      {"no catalog", noCatalog, "", TNorvex::kCodeDamaged},
      {"wrong password", DataPath("da_rc4_128_user.pdf"), "nobody", TNorvex::kCodeWrongPassword},
      {"certificate security", certificate, "", TNorvex::kCodeNotStandard},
  };
  // A fresh object for each case means that no code left by an earlier case can pass for this one.
  for (const auto& c : opens) {
    TNorvex norvex;
    EXPECT_EQ(norvex.DAOpenFile(c.file, c.password), 0) << c.name;
    EXPECT_EQ(norvex.LastErrorCode(), c.code) << c.name;
    EXPECT_FALSE(TNorvex::CodeMessage(c.code).empty());
  }
  TNorvex norvex;
  const int32_t file = norvex.DAOpenFile(DataPath("da_classic.pdf"), "");
  ASSERT_NE(file, 0);
  EXPECT_EQ(norvex.LastErrorCode(), 0);
  const int32_t page = norvex.DAFindPage(file, 1);
  ASSERT_NE(page, 0);
  const struct {
    const char* name;
    std::function<double()> call;
    int32_t code;
  } calls[] = {
      {"page count of no file", [&] { return norvex.DAGetPageCount(file + page + 1); }, TNorvex::kCodeNoHandle},
      {"page of no file", [&] { return norvex.DAFindPage(0, 1); }, TNorvex::kCodeNoHandle},
      {"page past the end", [&] { return norvex.DAFindPage(file, 3); }, TNorvex::kCodeNoPage},
      {"page 0", [&] { return norvex.DAFindPage(file, 0); }, TNorvex::kCodeNoPage},
      {"width of a file handle", [&] { return norvex.DAGetPageWidth(file, file); }, TNorvex::kCodeNoHandle},
      {"height of no page", [&] { return norvex.DAGetPageHeight(file, 0); }, TNorvex::kCodeNoHandle},
      {"crop of no file", [&] { return norvex.DAGetPageCropWidth(-1, page); }, TNorvex::kCodeNoHandle},
      {"rotation of no page", [&] { return norvex.DAGetPageRotation(file, 12345); }, TNorvex::kCodeNoHandle},
      {"close of no file", [&] { return norvex.DACloseFile(page); }, TNorvex::kCodeNoHandle},
  };
  for (const auto& c : calls) {
    // This successful call clears the code, so the code checked after c.call() can only have come
    // from that call.
    EXPECT_EQ(norvex.DAGetPageCount(file), 2);
    EXPECT_EQ(norvex.LastErrorCode(), 0) << c.name;
    EXPECT_EQ(c.call(), 0) << c.name;
    EXPECT_EQ(norvex.LastErrorCode(), c.code) << c.name;
  }
  EXPECT_EQ(norvex.DAGetPageWidth(file, page), 612);
  EXPECT_EQ(norvex.LastErrorCode(), 0);
}

TEST(DirectAccess, ForeignUnknownAndClosedHandlesAreRefused) {
  TNorvex norvex;
  const std::string a = TempCopy("da_handles_a", testsupport::ReadFile(DataPath("da_classic.pdf")));
  const std::string b = TempCopy("da_handles_b", testsupport::ReadFile(DataPath("da_tree.pdf")));
  int32_t fileA = norvex.DAOpenFile(a, "");
  int32_t fileB = norvex.DAOpenFile(b, "");
  ASSERT_NE(fileA, 0);
  ASSERT_NE(fileB, 0);
  int32_t pageA = norvex.DAFindPage(fileA, 1);
  int32_t pageB = norvex.DAFindPage(fileB, 1);
  ASSERT_NE(pageA, 0);
  ASSERT_NE(pageB, 0);
  EXPECT_EQ(norvex.DAGetPageWidth(fileA, pageA), 612);
  // The two files have different widths, so a page handle that was wrongly accepted for the other
  // file would show up as a wrong number rather than passing silently.
  EXPECT_EQ(norvex.DAGetPageWidth(fileB, pageB), 595);
  // A page of one file is no page of another, and page and file handles do not mix.
  EXPECT_EQ(norvex.DAGetPageWidth(fileA, pageB), 0);
  EXPECT_EQ(norvex.DAGetPageHeight(fileB, pageA), 0);
  EXPECT_EQ(norvex.DAGetPageCount(pageA), 0);
  EXPECT_EQ(norvex.DAGetPageWidth(pageA, pageA), 0);
  EXPECT_EQ(norvex.DAGetPageWidth(fileA, fileA), 0);
  // These are extremes of int32_t and a sum that matches none of the four real handles. Each is
  // refused by every call, including a close.
  for (int32_t forged : {0, -1, 12345, INT32_MAX, INT32_MIN, fileA + fileB + pageA + pageB + 1}) {
    SCOPED_TRACE(forged);
    EXPECT_EQ(norvex.DACloseFile(forged), 0);
    EXPECT_EQ(norvex.DAGetPageCount(forged), 0);
    EXPECT_EQ(norvex.DAFindPage(forged, 1), 0);
    EXPECT_EQ(norvex.DAGetPageWidth(forged, pageA), 0);
    EXPECT_EQ(norvex.DAGetPageHeight(fileA, forged), 0);
  }
  ASSERT_EQ(norvex.DACloseFile(fileA), 1);
  // A second close of the same handle fails, and the closed value is refused by every query after
  // it.
  EXPECT_EQ(norvex.DACloseFile(fileA), 0);
  EXPECT_EQ(norvex.DAGetPageCount(fileA), 0);
  EXPECT_EQ(norvex.DAFindPage(fileA, 1), 0);
  EXPECT_EQ(norvex.DAGetPageWidth(fileA, pageA), 0);
  EXPECT_EQ(norvex.DAGetPageCount(fileB), 7);  // the other handle is untouched
  // The successful page count just before this line leaves the code at 0.
  EXPECT_EQ(norvex.LastErrorCode(), 0);
}

TEST(DirectAccess, DestroyingTheFacadeClosesItsHandles) {
  const std::string file = TempCopy("da_destroy", testsupport::ReadFile(DataPath("sample.pdf")));
  {
    TNorvex norvex;
    ASSERT_NE(norvex.DAOpenFile(file, ""), 0);
    ASSERT_NE(norvex.DAOpenFile(DataPath("da_tree.pdf"), ""), 0);
    // Two handles from two files are open when the object goes out of scope.
    EXPECT_EQ(norvex.DAHandleCount(), 2);
  }
  TNorvex later;
  EXPECT_NE(later.DAOpenFile(file, ""), 0);
}

TEST(DirectAccess, ReadOnlyFileOpensAndStillHoldsItsLock) {
  // The file sits in a folder of its own in the system's temporary folder, open to every
  // user: the checkout may lie in a folder the unprivileged user below cannot traverse.
  const char* base = std::getenv("TMPDIR");
  // The folder is made with mkdtemp, under TMPDIR when that variable is set and not empty, and
  // under /tmp otherwise.
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/parvex_readonly.XXXXXX";
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  // The destructor removes the folder on every way out of the test, including failed ASSERTs. The
  // error_code overload keeps a failed removal from throwing.
  struct TRemove {
    std::string Folder;
    ~TRemove() {
      std::error_code ec;
      std::filesystem::remove_all(Folder, ec);
    }
  } remove{pattern};
  // Mode 0755 lets the other user enter the folder, and mode 0444 below makes the file itself
  // read-only.
  ASSERT_EQ(::chmod(pattern.c_str(), 0755), 0);
  const std::string file = pattern + "/file.pdf";
  testsupport::WriteFile(file, testsupport::ReadFile(DataPath("sample.pdf")));
  ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
  // Each failing step returns its own number, so that the child's exit status tells the parent
  // which step failed. Zero means all steps passed.
  auto check = [&]() -> int {
    TNorvex norvex;
    int32_t handle = norvex.DAOpenFile(file, "");
    if (handle == 0) return 1;
    if (norvex.DAGetPageCount(handle) != 2) return 2;
    // Another reader is admitted; a writer is not.
    if (norvex.DAOpenFile(file, "") == 0) return 3;
    platform::TFile writer;
    // A writer must still be refused here: for the superuser the read-only mode does not stop
    // writing, so only the held lock can.
    if (writer.Open(file, platform::TFileShare::ReadWriteExclusive)) return 4;
    return 0;
  };
  if (::geteuid() != 0) {
    EXPECT_EQ(check(), 0);
    return;
  }
  // The superuser may write any file: check as an ordinary user in a child process.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group is dropped before the user, because after setuid the process can no longer change
    // its group. Exit status 9 tells the parent that privileges could not be dropped. _exit leaves
    // the child without running the copied test framework's exit handlers.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(9);
    ::_exit(check());
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 9) GTEST_SKIP() << "cannot drop privileges";
  // 1 would mean the unprivileged user could not read the file (folder permissions).
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(DirectAccess, DamagedFilesGiveNoHandleOrSafeAnswers) {
  const std::string good = testsupport::ReadFile(DataPath("da_classic.pdf"));
  // This is the position of the last startxref keyword, so that the tail from there on can be
  // replaced.
  const size_t startxref = good.rfind("startxref");
  struct {
    const char* name;
    std::string bytes;
    bool opens;
  } cases[] = {
      // Repaired from a scan of the objects they still hold.
      {"truncated", good.substr(0, good.size() * 2 / 3), true},
      {"wrong startxref", good.substr(0, startxref) + "startxref\n15\n%%EOF\n", true},
      {"short garbage after %%EOF", good + std::string(300, '#'), true},
      {"long garbage after %%EOF", good + std::string(3000, '#'), true},
      {"not a PDF", "hello, world\n", false},
      {"empty", "", false},
      {"no catalog", tinypdf::Classic({{1, "<< /Type /Pages >>"}}, "<< /Size 2 >>").Bytes, false},
  };
  for (const auto& c : cases) {
    TNorvex norvex;
    int32_t handle = norvex.DAOpenFile(TempCopy("da_damaged", c.bytes), "");
    EXPECT_EQ(handle != 0, c.opens) << c.name;
  }
  TNorvex norvex;
  EXPECT_EQ(norvex.DAOpenFile(testsupport::TempDir("da_missing") + "/absent.pdf", ""), 0);
  EXPECT_EQ(norvex.DAOpenFile(testsupport::TempDir("da_folder"), ""), 0);
}

// The crop box within the media box, and the page's turn, inherited from the page tree like
// the media box; a crop box outside the media box, or no number for /Rotate, is passed over.
TEST(DirectAccess, CropBoxAndRotationOfAPage) {
  struct Case {
    const char* pages;  // extra entries of the root /Pages
    const char* page;   // entries of the page after its /Parent
    double width, height;
    int32_t rotation;
  };
  // Worked cases. [10 20 410 620] gives 400 by 600. [-50 -50 100 900] is clipped to [0 0 100 792],
  // giving 100 by 792. Swapped corners are ordered first, so [12 20 412 592] gives 400 by 572.
  // [700 700 800 800] is clipped edge by edge: x becomes 612 to 612, giving 0, and y becomes 700
  // to 792, giving 92. A /Rotate of -90 gives 270, and 2147483647 mod 360 gives 127.
  const Case cases[] = {
      {"", "/MediaBox [0 0 612 792]", 612, 792, 0},
      {"", "/MediaBox [0 0 612 792] /CropBox [10 20 410 620] /Rotate 90", 400, 600, 90},
      {"/CropBox [0 0 300 400] /Rotate 180", "/MediaBox [0 0 612 792]", 300, 400, 180},  // inherited
      {"", "/MediaBox [0 0 612 792] /CropBox [-50 -50 100 900]", 100, 792, 0},            // cut to the media box
      {"", "/MediaBox [612 792 0 0] /CropBox [412 592 12 20]", 400, 572, 0},              // corners swapped
      {"", "/MediaBox [0 0 612 792] /CropBox [700 700 800 800]", 0, 92, 0},               // outside: as pdfinfo shows it
      {"", "/MediaBox [0 0 612 792] /CropBox [0 0 (x) 9]", 612, 792, 0},                  // not a rectangle
      {"", "/MediaBox [0 0 612 792] /Rotate -90", 612, 792, 270},
      {"", "/MediaBox [0 0 612 792] /Rotate 2147483647", 612, 792, 127},
      {"", "/MediaBox [0 0 612 792] /Rotate 99999999999", 612, 792, 0},  // past 32 bits: none, as pdfinfo reads it
      {"", "/MediaBox [0 0 612 792] /Rotate (90)", 612, 792, 0},
      {"", "/CropBox [0 0 100 100]", 0, 0, 0},  // no media box
  };
  // The counter gives each case a folder of its own.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pages) + " | " + c.page);
    std::vector<tinypdf::TObject> objects = {
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, std::string("<< /Type /Pages /Kids [3 0 R] /Count 1 ") + c.pages + " >>"},
        {3, std::string("<< /Type /Page /Parent 2 0 R ") + c.page + " >>"}};
    const std::string file =
        TempCopy("da_crop" + std::to_string(++n), tinypdf::Classic(objects, "<< /Size 4 /Root 1 0 R >>").Bytes);
    TNorvex norvex;
    const int32_t handle = norvex.DAOpenFile(file, "");
    ASSERT_NE(handle, 0);
    const int32_t page = norvex.DAFindPage(handle, 1);
    ASSERT_NE(page, 0);
    EXPECT_EQ(norvex.DAGetPageCropWidth(handle, page), c.width);
    EXPECT_EQ(norvex.DAGetPageCropHeight(handle, page), c.height);
    EXPECT_EQ(norvex.DAGetPageRotation(handle, page), c.rotation);
    // A page handle of no file, and a file handle as a page, give nothing, and say so.
    EXPECT_EQ(norvex.DAGetPageCropWidth(handle, handle), 0);
    EXPECT_EQ(norvex.DAGetPageRotation(page, page), 0);
    EXPECT_EQ(norvex.LastErrorCode(), TNorvex::kCodeNoHandle);
  }
}
