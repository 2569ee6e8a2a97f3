// Key and certificate files given to the certificate operations are read no further than the
// size they claim: a device that never ends (/dev/zero says 0 bytes) or a file over the limit
// is a file that cannot be read (416, the file named), never a read without end.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>

#include "TestSupport.h"
#include "pdf/facade/uNorvex.h"

namespace {

struct TOperation {
  const char* Name;
  // Runs the operation with file as its key or certificate file.
  std::function<int32_t(TNorvex&, const std::string& file, const std::string& dir)> Call;
};

const TOperation kOperations[] = {
    {"PKCS12Key",
     [](TNorvex& n, const std::string& file, const std::string& dir) {
       return n.DecryptFileWithKey(testsupport::DataPath("da_classic.pdf"), dir + "/out.pdf", {file, "", ""});
     }},
    {"KeysCertificate",
     [](TNorvex& n, const std::string& file, const std::string& dir) {
       testsupport::WriteFile(dir + "/small.key", "a small key file\n");
       return n.DecryptFileWithKey(testsupport::DataPath("da_classic.pdf"), dir + "/out.pdf",
                                   {dir + "/small.key", file, ""});
     }},
    {"RecipientsCertificate",
     [](TNorvex& n, const std::string& file, const std::string& dir) {
       return n.EncryptFileForRecipients(testsupport::DataPath("da_classic.pdf"), dir + "/out.pdf",
                                         {{file, n.Permissions(TNorvex::TRights{})}}, TNorvex::kStrengthAES_256);
     }},
};

struct TBadFile {
  const char* Name;
  // The file's path, made in dir where it is made.
  std::function<std::string(const std::string& dir)> Make;
};

const TBadFile kBadFiles[] = {
    {"NeverEnds", [](const std::string&) { return std::string("/dev/zero"); }},
    {"OverTheLimit",
     [](const std::string& dir) {
       testsupport::WriteFile(dir + "/large", std::string((1 << 20) + 1, 'k'));
       return dir + "/large";
     }},
};

class KeyFile : public testing::TestWithParam<std::tuple<TOperation, TBadFile>> {};

TEST_P(KeyFile, ThatCannotBeReadWholeIsRefused) {
  const auto& [operation, bad] = GetParam();
  const std::string dir = testsupport::TempDir(std::string("key-file-") + operation.Name + bad.Name);
  const std::string file = bad.Make(dir);
  TNorvex norvex;
  EXPECT_EQ(operation.Call(norvex, file, dir), 0);
  EXPECT_EQ(norvex.LastErrorCode(), TNorvex::kCodeKeyUnreadable);
  ASSERT_FALSE(norvex.Warnings().empty());
  EXPECT_NE(norvex.Warnings().back().find(file + " cannot be read"), std::string::npos) << norvex.Warnings().back();
}

INSTANTIATE_TEST_SUITE_P(Files, KeyFile, testing::Combine(testing::ValuesIn(kOperations), testing::ValuesIn(kBadFiles)),
                         [](const auto& row) {
                           return std::string(std::get<0>(row.param).Name) + std::get<1>(row.param).Name;
                         });

}  // namespace
