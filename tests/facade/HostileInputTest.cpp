// Files whose streams or tables claim far more than they hold (tests/hostile/*.pdf, made
// by tools/make_hostile_fixtures.py, and large cases made here): every operation answers or
// refuses clearly. How long they take and how much memory they need is measured by
// bench/bench_hostile.sh, not here.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "pdf/facade/uNorvex.h"

namespace {

std::string HostilePath(const std::string& name) { return std::string(PARVEX_TEST_DATA) + "/../hostile/" + name; }

// What the operations give on one file: the load and the page count, the information title,
// an encrypted copy and its decrypted copy.
struct TOutcome {
  int32_t Loaded = 0;
  int32_t Pages = -1;
  std::string Title;
  int32_t Encrypted = 0;
  int32_t Decrypted = 0;
};

TOutcome RunAll(const std::string& file, const std::string& folder) {
  TOutcome outcome;
  TNorvex norvex;
  outcome.Loaded = norvex.LoadFromFile(file);
  if (outcome.Loaded) outcome.Title = norvex.GetInformation(2);
  if (int32_t handle = norvex.DAOpenFile(file, "")) {
    outcome.Pages = norvex.DAGetPageCount(handle);
    norvex.DACloseFile(handle);
  }
  const std::string encrypted = folder + "/encrypted.pdf", decrypted = folder + "/decrypted.pdf";
  outcome.Encrypted = norvex.EncryptFile(file, encrypted, "o", "u", 1, norvex.Permissions(1, 1, 1, 1, 1, 1, 1, 1));
  if (outcome.Encrypted) outcome.Decrypted = norvex.DecryptFile(encrypted, decrypted, "u");
  return outcome;
}

void ExpectAnswers(const std::string& file, const std::string& title, const std::string& folder) {
  const TOutcome outcome = RunAll(file, folder);
  EXPECT_EQ(outcome.Loaded, 1) << file;
  EXPECT_EQ(outcome.Pages, 1) << file;
  EXPECT_EQ(outcome.Title, title) << file;
  EXPECT_EQ(outcome.Encrypted, 1) << file;
  EXPECT_EQ(outcome.Decrypted, 1) << file;
}

// A classic file: its catalog, pages and one page as objects 1 to 3, the objects given after
// them, and a table listing them (extra entries name the offsets of objects already written).
class TLargeFile {
 public:
  TLargeFile() {
    Bytes = "%PDF-1.4\n";
    Add("<< /Type /Catalog /Pages 2 0 R >>");
    Add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    Add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
  }
  void Add(const std::string& body) {
    Offsets.push_back(Bytes.size());
    Bytes += std::to_string(Offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
  }
  std::string Finish(const std::string& trailer) {
    const size_t start = Bytes.size();
    Bytes += "xref\n0 " + std::to_string(Offsets.size() + 1) + "\n0000000000 65535 f \n";
    char entry[32];
    for (size_t offset : Offsets) {
      std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
      Bytes += entry;
    }
    Bytes += "trailer\n<< /Size " + std::to_string(Offsets.size() + 1) + " /Root 1 0 R " + trailer +
             " >>\nstartxref\n" + std::to_string(start) + "\n%%EOF\n";
    return Bytes;
  }
  std::string Bytes;
  std::vector<size_t> Offsets;
};

}  // namespace

TEST(HostileInput, SmallFilesThatClaimMuchAreAnswered) {
  const std::string folder = testsupport::TempDir("hostile_small");
  const struct {
    const char* File;
    const char* Title;
  } cases[] = {
      {"hostile_bomb_content.pdf", ""},          // a page content stream of 1 GiB (never decoded)
      {"hostile_bomb_objstm.pdf", "bomb"},       // an object stream of 1 GiB: its member comes first
      {"hostile_bomb_xrefstm.pdf", ""},          // a cross-reference stream of 1 GiB
      {"hostile_8_objstm_bombs.pdf", "e"},       // eight such object streams hold the document
      {"hostile_20_xrefstm_bombs.pdf", ""},      // twenty such cross-reference streams
      // /N 10,000,000 with a head to match; the next member's offset (0) ends its only real
      // member before it starts, so the information dictionary is empty.
      {"hostile_objstm_n10m.pdf", ""},
      {"hostile_objnum_8388000.pdf", "big"},     // one entry for object 8,388,000
      {"hostile_objstm_far_number.pdf", "far"},  // object 8,388,000 in an object stream
  };
  for (const auto& c : cases) ExpectAnswers(HostilePath(c.File), c.Title, folder);
}

// The one member of an object stream lies past 320 MiB of zeros: reading it would decode
// more than the file may take, so the copy is refused as damaged, naming the object stream.
TEST(HostileInput, DecodingPastTheBudgetRefusesTheCopy) {
  const std::string folder = testsupport::TempDir("hostile_budget");
  TNorvex norvex;
  EXPECT_EQ(norvex.EncryptFile(HostilePath("hostile_objstm_far_member.pdf"), folder + "/encrypted.pdf", "o", "u", 1,
                               norvex.Permissions(1, 1, 1, 1, 1, 1, 1, 1)),
            0);
  EXPECT_EQ(norvex.LastErrorCode(), TNorvex::kCodeDamaged);
  ASSERT_FALSE(norvex.Warnings().empty());
  EXPECT_NE(norvex.Warnings().back().find("object 6 decodes to more than"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(folder + "/encrypted.pdf"));
}

// Each save decodes the two far members again (more than the object-stream cache keeps):
// about 160 MiB a save, so a budget the load and every save shared would run out.
TEST(HostileInput, EverySaveHasABudgetOfItsOwn) {
  TNorvex norvex;
  ASSERT_EQ(norvex.LoadFromFile(HostilePath("hostile_objstm_two_far_members.pdf")), 1);
  for (int save = 1; save <= 2; ++save) {
    const std::string bytes = norvex.SaveToString();
    EXPECT_NE(bytes.find("(second)"), std::string::npos) << "save " << save;
    EXPECT_NE(bytes.find("(first)"), std::string::npos) << "save " << save;
  }
}

namespace {

// Large files that claim much, each made by a function: every operation answers them.
struct TLargeCase {
  const char* Name;
  std::string (*Make)();
  const char* Title;  // none: a title of 25,000,000 letters A
};

// 16,000 entries naming the offset of object 1, before 5 MB of other data.
std::string SameOffsetFile() {
  TLargeFile file;
  file.Add("<< /Length 5000000 >>\nstream\n" + std::string(5000000, '%') + "\nendstream");
  for (int i = 0; i < 16000; ++i) file.Offsets.push_back(file.Offsets[0]);
  return file.Finish("");
}

// 100,000 entries naming one stream of 1 MB.
std::string OneStreamManyEntriesFile() {
  TLargeFile file;
  file.Add("<< /Length 1048576 >>\nstream\n" + std::string(1048576, 'x') + "\nendstream");
  for (int i = 0; i < 100000; ++i) file.Offsets.push_back(file.Offsets[3]);
  return file.Finish("");
}

// An array nested 1,000,000 deep.
std::string DeepArrayFile() {
  TLargeFile file;
  file.Add("<< /Deep " + std::string(1000000, '[') + std::string(1000000, ']') + " >>");
  return file.Finish("");
}

// A title of 50 MB of hexadecimal digits.
std::string HexStringFile() {
  TLargeFile file;
  std::string digits;
  for (int i = 0; i < 25000000; ++i) digits += "41";
  file.Add("<< /Title <" + digits + "> >>");
  return file.Finish("/Info 4 0 R");
}

// A /Prev chain of 100,000 sections.
std::string PrevChainFile() {
  TLargeFile file;
  std::string bytes = file.Finish("");
  size_t previous = bytes.rfind("xref\n");
  bytes.resize(bytes.rfind("startxref"));
  for (int i = 0; i < 99999; ++i) {
    const size_t start = bytes.size();
    bytes += "xref\n0 0\ntrailer\n<< /Size 4 /Root 1 0 R /Prev " + std::to_string(previous) + " >>\n";
    previous = start;
  }
  bytes += "startxref\n" + std::to_string(previous) + "\n%%EOF\n";
  return bytes;
}

const TLargeCase kLargeCases[] = {
    {"same_offset", SameOffsetFile, ""},
    {"one_stream_many_entries", OneStreamManyEntriesFile, ""},
    {"deep_array", DeepArrayFile, ""},
    {"hex_string", HexStringFile, nullptr},
    {"prev_chain", PrevChainFile, ""},
};

}  // namespace

class LargeHostileFiles : public testing::TestWithParam<TLargeCase> {};

TEST_P(LargeHostileFiles, AreAnswered) {
  const TLargeCase& c = GetParam();
  const std::string folder = testsupport::TempDir(std::string("hostile_large_") + c.Name);
  const std::string file = folder + "/" + c.Name + ".pdf";
  testsupport::WriteFile(file, c.Make());
  ExpectAnswers(file, c.Title ? std::string(c.Title) : std::string(25000000, 'A'), folder);
}

INSTANTIATE_TEST_SUITE_P(Cases, LargeHostileFiles, testing::ValuesIn(kLargeCases),
                         [](const testing::TestParamInfo<TLargeCase>& param) { return std::string(param.param.Name); });
