// A file signed in the test (an NSS database made by certutil, a signature added by pdfsig):
// info counts its signature, and encrypt and decrypt warn that the copy's signatures will no
// longer verify.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "CliRun.h"
#include "TestSupport.h"

using clitest::Cli;

namespace {

const std::string kMaker = std::string(PARVEX_TEST_DATA) + "/../../tools/make_signed_pdf.sh";

struct TSigned {
  std::string Path;     // the signed file; empty when it could not be made
  std::string Nss;      // the NSS database that checks it
  std::string Skipped;  // why it could not be made: the tools are missing
  std::string Failed;   // why it could not be made otherwise
};

// The signed file, made once for the test program.
const TSigned& Signed() {
  static const TSigned made = [] {
    TSigned result;
    // A folder of this process's own: ctest runs the tests of this file side by side.
    const std::string work = testsupport::TempDir("signed-" + std::to_string(::getpid()));
    const std::string path = work + "/signed.pdf";
    std::string said;
    const int status = testsupport::Run("bash '" + kMaker + "' '" + testsupport::DataPath("da_classic.pdf") + "' '" +
                                            path + "' '" + work + "' 2>&1",
                                        &said);
    if (status == 0) {
      result.Path = path;
      result.Nss = "sql:" + work + "/nss";
    } else if (status == 77) {
      result.Skipped = said;
    } else {
      result.Failed = "the signed file could not be made: " + said;
    }
    return result;
  }();
  return made;
}

#define REQUIRE_SIGNED()                                  \
  do {                                                    \
    ASSERT_EQ(Signed().Failed, "");                       \
    if (Signed().Path.empty()) GTEST_SKIP() << Signed().Skipped; \
  } while (0)

std::string Copy(const std::string& from, const std::string& tag) {
  const std::string path = testsupport::TempDir(tag) + "/copy.pdf";
  testsupport::WriteFile(path, testsupport::ReadFile(from));
  return path;
}

TEST(SignedFile, InfoCountsTheSignature) {
  REQUIRE_SIGNED();
  const clitest::Result text = Cli({"info", Signed().Path});
  ASSERT_EQ(text.Status, 0) << text.Err;
  EXPECT_NE(text.Out.find("\nSignatures:"), std::string::npos) << text.Out;
  EXPECT_EQ(testsupport::ReportField(text.Out, "Signatures"), "1");
  const clitest::Result json = Cli({"info", Signed().Path, "--json"});
  ASSERT_EQ(json.Status, 0) << json.Err;
  EXPECT_NE(json.Out.find("\"signatures\": 1,"), std::string::npos) << json.Out;

  // A file without signatures has no such line, and 0.
  const clitest::Result plain = Cli({"info", testsupport::DataPath("da_classic.pdf")});
  EXPECT_EQ(plain.Out.find("Signatures"), std::string::npos) << plain.Out;
  EXPECT_NE(Cli({"info", testsupport::DataPath("da_classic.pdf"), "--json"}).Out.find("\"signatures\": 0,"),
            std::string::npos);
}

TEST(SignedFile, EncryptAndDecryptWarnThatSignaturesWillNotVerify) {
  REQUIRE_SIGNED();
  const std::string dir = testsupport::TempDir("signed_copies");
  const clitest::Result encrypted =
      Cli({"encrypt", Signed().Path, dir + "/e.pdf", "-u", "u", "-o", "o", "-q"});
  ASSERT_EQ(encrypted.Status, 0) << encrypted.Err;
  EXPECT_NE(encrypted.Err.find("warning: " + dir + "/e.pdf: the input holds 1 signature, which will no longer verify"),
            std::string::npos)
      << encrypted.Err;
  const clitest::Result decrypted = Cli({"decrypt", dir + "/e.pdf", dir + "/d.pdf", "-p", "u", "-q"});
  ASSERT_EQ(decrypted.Status, 0) << decrypted.Err;
  EXPECT_NE(decrypted.Err.find("the input holds 1 signature, which will no longer verify in the copy (decrypting"),
            std::string::npos)
      << decrypted.Err;
  // The encrypted copy still shows its signature field to info.
  EXPECT_EQ(testsupport::ReportField(Cli({"info", dir + "/e.pdf", "--password", "u"}).Out, "Signatures"), "1");

  // An unsigned file is copied without that warning.
  const clitest::Result plain =
      Cli({"encrypt", testsupport::DataPath("da_classic.pdf"), dir + "/p.pdf", "-u", "u", "-o", "o", "-q"});
  ASSERT_EQ(plain.Status, 0) << plain.Err;
  EXPECT_EQ(plain.Err.find("signature"), std::string::npos) << plain.Err;
}

// Changing a field of a signed file keeps its signature valid once the save appends the change
// as an incremental update; the whole-file save still breaks it.
// set-info on a signed file: by default an update is appended and the signature stays valid (the
// tool says why); --rewrite writes the file anew, warns, and the signature no longer verifies;
// a new version needs --rewrite.
TEST(SignedFile, SetInfoKeepsTheSignatureValidUnlessAskedToRewrite) {
  REQUIRE_SIGNED();
  struct TCase {
    const char* Option;
    bool Valid;
    const char* Said;
  };
  for (const TCase& c : {TCase{nullptr, true, "note: "}, TCase{"--incremental", true, nullptr},
                         TCase{"--rewrite", false, "which will no longer verify: --rewrite"}}) {
    SCOPED_TRACE(c.Option ? c.Option : "default");
    const std::string file = Copy(Signed().Path, std::string("signed_setinfo") + (c.Option ? c.Option : ""));
    std::vector<std::string> args{"set-info", file, "--title", "Changed"};
    if (c.Option) args.push_back(c.Option);
    const clitest::Result edited = Cli(args);
    ASSERT_EQ(edited.Status, 0) << edited.Err;
    if (c.Said) {
      EXPECT_NE(edited.Err.find(c.Said), std::string::npos) << edited.Err;
    }
    std::string said;
    testsupport::Run("pdfsig -nssdir '" + Signed().Nss + "' '" + file + "' 2>&1", &said);
    EXPECT_EQ(said.find("Signature is Valid") != std::string::npos, c.Valid) << said;
    EXPECT_EQ(testsupport::PdfInfoField(file, "Title"), "Changed");
  }
  const std::string file = Copy(Signed().Path, "signed_setinfo_version");
  const clitest::Result refused = Cli({"set-info", file, "--version", "1.5"});
  EXPECT_EQ(refused.Status, 2);
  EXPECT_NE(refused.Err.find("add --rewrite"), std::string::npos) << refused.Err;
}

// A signed file whose information cannot be changed (encrypted, no password given) is refused
// before set-info says how it would have saved the change: nothing is appended or rewritten.
TEST(SignedFile, SetInfoRefusedSaysNothingOfTheSave) {
  REQUIRE_SIGNED();
  const std::string dir = testsupport::TempDir("signed_setinfo_refused");
  ASSERT_EQ(Cli({"encrypt", Signed().Path, dir + "/e.pdf", "-u", "u", "-o", "o", "-q"}).Status, 0);
  for (const char* option : {"--incremental", "--rewrite", static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(option ? option : "default");
    std::vector<std::string> args{"set-info", dir + "/e.pdf", "--output", dir + "/out.pdf", "--title", "Changed"};
    if (option) args.push_back(option);
    const clitest::Result refused = Cli(args);
    EXPECT_EQ(refused.Status, cli::kExitPassword) << refused.Err;
    EXPECT_NE(refused.Err.find("owner password"), std::string::npos) << refused.Err;
    EXPECT_EQ(refused.Err.find("appended"), std::string::npos) << refused.Err;
    EXPECT_EQ(refused.Err.find("no longer verify"), std::string::npos) << refused.Err;
  }
}

}  // namespace
