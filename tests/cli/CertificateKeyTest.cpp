// The tool on a certificate-protected file given a recipient's private key: info shows the
// information fields as for a password-opened file, in text and JSON; encrypt IN OUT --key is
// refused, nothing written, when the key's envelope does not grant changing the protection;
// set-info says plainly that such a file's information is not changed in place.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "CliRun.h"
#include "TestSupport.h"

using clitest::Cli;
using clitest::Result;
using testsupport::Quote;

namespace {

const std::string kPassphrase = "pass phrase";

class CertificateKey : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!testsupport::HaveTool("openssl")) return;
    // CTest runs each test in a process of its own, side by side: each has its own folder.
    Dir = testsupport::TempDir("certificate-key-" + std::to_string(::getpid()));
    Alice = testsupport::MakeRecipient(Dir, "alice", kPassphrase);
    Carol = testsupport::MakeRecipient(Dir, "carol", kPassphrase);
    testsupport::WriteFile(Dir + "/pass", kPassphrase + "\n");
    Protected = Dir + "/protected.pdf";
    Made = Cli({"encrypt", testsupport::DataPath("app_plain.pdf"), Protected, "-q", "--recipient",
                Alice.CertificateFile, "--recipient", Carol.CertificateFile + "=print"})
               .Status == 0;
  }
  void SetUp() override {
    REQUIRE_TOOL("openssl");
    ASSERT_TRUE(Made) << "the protected file was not made";
  }
  static std::vector<std::string> AliceKey() {
    return {"--key", Alice.Pkcs12File, "--key-password-file", Dir + "/pass"};
  }
  static std::vector<std::string> CarolKey() { return {"--key", Carol.KeyFile, "--cert", Carol.CertificateFile}; }
  static Result With(std::vector<std::string> args, const std::vector<std::string>& key) {
    args.insert(args.end(), key.begin(), key.end());
    return Cli(args);
  }

  static inline std::string Dir, Protected;
  static inline testsupport::Recipient Alice, Carol;
  static inline bool Made = false;
};

TEST_F(CertificateKey, InfoShowsTheInformationFields) {
  const Result text = With({"info", Protected}, AliceKey());
  ASSERT_EQ(text.Status, 0) << text.Err;
  EXPECT_EQ(testsupport::ReportField(text.Out, "Title"), "Window fixture");
  EXPECT_EQ(testsupport::ReportField(text.Out, "Author"), "Parvex tests");
  EXPECT_EQ(testsupport::ReportField(text.Out, "Pages"), "2");
  // Without the key the fields are not there to read.
  EXPECT_EQ(testsupport::ReportField(Cli({"info", Protected}).Out, "Title"), "(none)");

  const Result json = With({"info", Protected, "--json"}, AliceKey());
  ASSERT_EQ(json.Status, 0) << json.Err;
  testsupport::WriteFile(Dir + "/info.json", json.Out);
  std::string fields;
  testsupport::Run("/usr/bin/python3 -c " +
                       Quote("import json,sys; d = json.load(open(sys.argv[1])); "
                             "print(d['title'], d['author'], d['pages'], d['pdf_version'] is not None)") +
                       " " + Quote(Dir + "/info.json"),
                   &fields);
  EXPECT_EQ(fields, "Window fixture Parvex tests 2 True\n");
}

TEST_F(CertificateKey, ReprotectionNeedsAnEnvelopeThatGrantsIt) {
  const std::string out = Dir + "/reprotected.pdf";
  std::filesystem::remove(out);
  const Result refused = With({"encrypt", Protected, out, "-q", "-u", "new", "-o", "admin"}, CarolKey());
  EXPECT_EQ(refused.Status, 6) << refused.Err;
  EXPECT_NE(refused.Err.find("does not allow changing the file's protection"), std::string::npos) << refused.Err;
  EXPECT_FALSE(std::filesystem::exists(out));
  // The manual's list of codes, which --json failures give, holds its code.
  EXPECT_NE(Cli({"--generate", "man"}).Out.find(".B 418\nthe private key's envelope does not allow"), std::string::npos);
  // Decrypting stays open to that recipient; a recipient of every right may re-protect.
  EXPECT_EQ(With({"decrypt", Protected, Dir + "/plain.pdf", "-q"}, CarolKey()).Status, 0);
  const Result allowed = With({"encrypt", Protected, out, "-q", "-u", "new", "-o", "admin"}, AliceKey());
  EXPECT_EQ(allowed.Status, 0) << allowed.Err;
  EXPECT_TRUE(std::filesystem::exists(out));
}

TEST_F(CertificateKey, SetInfoSaysTheInformationIsNotChangedInPlace) {
  const std::string before = testsupport::ReadFile(Protected);
  const Result r = Cli({"set-info", Protected, "--title", "Changed"});
  EXPECT_EQ(r.Status, 6);
  EXPECT_NE(r.Err.find("protected for certificates"), std::string::npos) << r.Err;
  EXPECT_EQ(testsupport::ReadFile(Protected), before);
}

}  // namespace
