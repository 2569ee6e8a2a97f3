// encrypt on an encrypted file given its password: the new protection in one pass, the
// input's rights kept without --allow, a wrong password refused with nothing written.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "CliRun.h"
#include "TestSupport.h"

using clitest::Cli;
using testsupport::DataPath;
using testsupport::Quote;

namespace {

struct TReprotectRun {
  const char* Name;
  const char* File;
  std::vector<std::string> Options;  // after IN OUT
  int Status;
  const char* Revision;  // as qpdf shows it with the new owner password "no"; empty: no output
  const char* P;
  const char* InError;  // a part of standard error; empty: none looked for
};

const TReprotectRun kRuns[] = {
    {"KeepsRestrictedRights", "sec_rc4_128_restricted.pdf", {"--password", "owner", "-u", "nu", "-o", "no"}, 0,
     "R = 6", "P = -3900", ""},
    // At revision 2 the four rights /P holds decide the other four.
    {"KeepsFourRightsOfRevision2", "sec_rc4_40_denied.pdf", {"--password", "user", "-u", "nu", "-o", "no"}, 0,
     "R = 6", "P = -3904", ""},
    {"AllowReplacesTheRights", "aes_r6_denied.pdf", {"--password", "user", "-u", "nu", "-o", "no", "--allow", "all"},
     0, "R = 6", "P = -4", ""},
    {"WeakerStrengthIsWarnedOf", "aes_r6.pdf", {"--password", "owner", "-u", "nu", "-o", "no", "-s", "128"}, 0,
     "R = 3", "P = -4", "weaker than the input's (AES-256)"},
    {"ToAes128", "sec_rc4_128.pdf", {"-p", "user", "-u", "nu", "-o", "no", "-s", "aes-128"}, 0, "R = 4", "P = -4",
     ""},
    {"PlainInputIsEncrypted", "sample.pdf", {"--password", "anything", "-u", "nu", "-o", "no"}, 0, "R = 6", "P = -4",
     ""},
    {"WrongPasswordWritesNothing", "aes_r6.pdf", {"--password", "wrong", "-u", "nu", "-o", "no"}, 3, "", "",
     "neither the user nor the owner password"},
    {"CleartextMetadataNeedsAes", "aes_r6.pdf", {"--password", "user", "-u", "nu", "-o", "no", "-s", "40",
                                                 "--cleartext-metadata"},
     2, "", "", "needs an AES strength"},
    // Kept restricted rights under no owner password would not hold.
    {"KeptRestrictionsNeedAnOwnerPassword", "sec_rc4_128_restricted.pdf", {"--password", "owner", "-u", "nu"}, 2, "",
     "", "no owner password was given"},
    {"EncryptedInputWithoutPasswordIsRefused", "aes_r6.pdf", {"-u", "nu", "-o", "no"}, 6, "", "", "already encrypted"},
};

class ReprotectCli : public testing::TestWithParam<TReprotectRun> {};

TEST_P(ReprotectCli, WritesTheNewProtectionOrRefuses) {
  const TReprotectRun run = GetParam();
  const std::string dir = testsupport::TempDir(std::string("cli-reprotect-") + run.Name);
  const std::string out = dir + "/out.pdf";
  std::vector<std::string> args = {"encrypt", DataPath(run.File), out, "-q"};
  args.insert(args.end(), run.Options.begin(), run.Options.end());
  const clitest::Result r = Cli(args);
  EXPECT_EQ(r.Status, run.Status) << r.Err;
  if (*run.InError) {
    EXPECT_NE(r.Err.find(run.InError), std::string::npos) << r.Err;
  }
  if (!*run.Revision) {
    EXPECT_FALSE(std::filesystem::exists(out));
    return;
  }
  ASSERT_TRUE(std::filesystem::exists(out));
  if (!testsupport::HaveTool("qpdf")) GTEST_SKIP() << "qpdf is missing";
  std::string shown;
  testsupport::Run("qpdf --show-encryption --password=no " + Quote(out), &shown);
  EXPECT_NE(shown.find(std::string(run.Revision) + "\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find(std::string(run.P) + "\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Supplied password is owner password"), std::string::npos) << shown;
}

std::string RunName(const testing::TestParamInfo<TReprotectRun>& param) { return param.param.Name; }

INSTANTIATE_TEST_SUITE_P(Runs, ReprotectCli, testing::ValuesIn(kRuns), RunName);

// The input's password from a file and from the environment, as decrypt takes them.
TEST(ReprotectCliPasswords, FromAFileAndFromTheEnvironment) {
  const std::string dir = testsupport::TempDir("cli-reprotect-sources");
  const std::string out = dir + "/out.pdf", file = dir + "/pw.txt";
  ASSERT_TRUE(testsupport::WriteFile(file, "owner\nignored\n"));
  clitest::Result r =
      Cli({"encrypt", DataPath("aes_r4.pdf"), out, "--password-file", file, "-u", "nu", "-o", "no", "-q"});
  EXPECT_EQ(r.Status, 0) << r.Err;
  ::setenv("PARVEX_TEST_OLD_PASSWORD", "user", 1);
  r = Cli({"encrypt", DataPath("sec_rc4_40.pdf"), out, "--password-env", "PARVEX_TEST_OLD_PASSWORD", "-u", "nu", "-o",
           "no", "-q", "-f"});
  ::unsetenv("PARVEX_TEST_OLD_PASSWORD");
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(Cli({"verify", out, "--password", "nu"}).Status, 0);
}

// --cleartext-metadata is offered and said in the help.
TEST(ReprotectCliPasswords, HelpNamesTheNewOptions) {
  const clitest::Result r = Cli({"encrypt", "--help"});
  EXPECT_EQ(r.Status, 0);
  for (const char* option : {"--password", "--password-file", "--password-env", "--cleartext-metadata"})
    EXPECT_NE(r.Out.find(option), std::string::npos) << option;
}

}  // namespace
