// Certificate security against another PDF library: the files encrypt --recipient writes open
// there with the recipient's PKCS#12 key, with the rights given to each recipient; the files it
// writes (AES-256, AES-128, and RC4 under adbe.pkcs7.s4) decrypt here with --key to its source's
// objects; a key of someone else is refused with nothing written. The other library is driven
// by tests/interop/CertificateInterop.java, compiled at test time into the build tree; without
// Java or its jars the tests that need it are skipped with the reason.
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

const char* const kJars[] = {"pdfbox2.jar", "fontbox2.jar", "commons-logging.jar", "bcprov.jar", "bcpkix.jar",
                             "bcutil.jar"};
const std::string kPassphrase = "pass phrase";
// Pages of the source every test protects.
const char* const kSource = "app_plain.pdf";

class CertificateInterop : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // CTest runs each test in a process of its own, side by side: each has its own folder.
    Dir = testsupport::TempDir("certificate-interop-" + std::to_string(::getpid()));
    if (!testsupport::HaveTool("openssl")) {
      Missing = "openssl not found";
      return;
    }
    for (const char* person : {"alice", "bob", "carol"}) {
      const std::string base = Dir + "/" + person;
      testsupport::Run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=" + std::string(person) + " -keyout " +
          Quote(base + ".key") + " -out " + Quote(base + ".crt") + " 2>/dev/null");
      testsupport::Run("openssl pkcs12 -export -passout " + Quote("pass:" + kPassphrase) + " -inkey " + Quote(base + ".key") +
          " -in " + Quote(base + ".crt") + " -out " + Quote(base + ".p12"));
      testsupport::WriteFile(base + ".pass", kPassphrase + "\n");
    }
    for (const char* tool : {"java", "javac"})
      if (!testsupport::HaveTool(tool)) JavaMissing = std::string(tool) + " not found";
    for (const char* jar : kJars) {
      const std::string path = std::string("/usr/share/java/") + jar;
      if (!std::filesystem::exists(path)) JavaMissing = path + " not found";
      ClassPath += path + ":";
    }
    if (!JavaMissing.empty()) return;
    const std::string classes = Dir + "/classes";
    std::filesystem::create_directories(classes);
    ClassPath += classes;
    if (testsupport::Run("javac -nowarn -cp " + Quote(ClassPath) + " -d " + Quote(classes) + " " +
            Quote(std::string(PARVEX_TEST_DATA) + "/../interop/CertificateInterop.java") + " 2>&1") != 0)
      JavaMissing = "CertificateInterop.java does not compile";
  }
  void SetUp() override {
    if (!Missing.empty()) GTEST_SKIP() << Missing;
  }
  void RequireJava() {
    if (!JavaMissing.empty()) GTEST_SKIP() << JavaMissing;
  }
  // The other library's run; its standard output.
  static int Java(const std::string& arguments, std::string* out = nullptr) {
    return testsupport::Run("java -cp " + Quote(ClassPath) + " CertificateInterop " + arguments + " 2>/dev/null", out);
  }
  // The other library's opening of a file with a person's PKCS#12 key: "pages N\npermissions P\n".
  static std::string OpenedThere(const std::string& file, const std::string& person) {
    std::string out;
    if (Java("open " + Quote(file) + " " + Quote(Dir + "/" + person + ".p12") + " " + Quote(kPassphrase), &out) != 0)
      return "(does not open)";
    return out;
  }
  static std::vector<std::string> KeyOf(const std::string& person) {
    return {"--key", Dir + "/" + person + ".p12", "--key-password-file", Dir + "/" + person + ".pass"};
  }
  static Result WithKey(std::vector<std::string> args, const std::string& person) {
    for (const std::string& arg : KeyOf(person)) args.push_back(arg);
    return Cli(args);
  }
  static std::string Cert(const std::string& person) { return Dir + "/" + person + ".crt"; }

  static inline std::string Dir, Missing, JavaMissing, ClassPath;
};

struct TStrength {
  const char* Name;
  const char* Option;
};
class OursOpenThere : public CertificateInterop, public testing::WithParamInterface<TStrength> {};

TEST_P(OursOpenThere, WithTheRecipientsKey) {
  RequireJava();
  const std::string out = Dir + "/ours-" + GetParam().Name + ".pdf";
  const Result r = Cli({"encrypt", testsupport::DataPath(kSource), out, "-q", "--recipient", Cert("alice"),
                        "--strength", GetParam().Option});
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(OpenedThere(out, "alice"), "pages 2\npermissions -2\n");
  EXPECT_EQ(OpenedThere(out, "bob"), "(does not open)");
  const Result info = WithKey({"info", out}, "alice");
  EXPECT_EQ(testsupport::ReportField(info.Out, "Pages"), "2");
}

INSTANTIATE_TEST_SUITE_P(Strengths, OursOpenThere,
                         testing::Values(TStrength{"aes256", "aes-256"}, TStrength{"aes128", "aes-128"}),
                         [](const auto& row) { return std::string(row.param.Name); });

// Each recipient opens the one file, with the rights given to them alone.
TEST_F(CertificateInterop, EachRecipientOpensWithTheirOwnRights) {
  RequireJava();
  const std::string out = Dir + "/two.pdf";
  const Result r = Cli({"encrypt", testsupport::DataPath(kSource), out, "-q", "--recipient", Cert("alice"),
                        "--recipient", Cert("bob") + "=print", "--recipient", Cert("carol") + "=copy,assemble"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(OpenedThere(out, "alice"), "pages 2\npermissions -2\n");
  // Every right: -4 with bit 2 (changing the protection), which a recipient of every right gets.
  // Printing alone (and in full quality): -4 without copy, modify, annotate, fill forms,
  // accessibility and assembly.
  EXPECT_EQ(OpenedThere(out, "bob"), "pages 2\npermissions -1852\n");
  // Copying and assembly: -4 without print, modify, annotate, fill forms, print in full quality.
  EXPECT_EQ(OpenedThere(out, "carol"), "pages 2\npermissions -2864\n");
  const Result info = WithKey({"info", out}, "carol");
  EXPECT_EQ(testsupport::ReportField(info.Out, "Encrypted"), "certificate (AES 256-bit), 3 recipients");
  EXPECT_EQ(testsupport::ReportField(info.Out, "Allow Content copying and extraction"), "yes");
  EXPECT_EQ(testsupport::ReportField(info.Out, "Allow Printing"), "no");
}

struct TTheirs {
  const char* Name;
  const char* Bits;   // as CertificateInterop's encrypt takes them
  const char* Shown;  // info's Encrypted line
};
class TheirsDecryptHere : public CertificateInterop, public testing::WithParamInterface<TTheirs> {};

TEST_P(TheirsDecryptHere, ToTheSourcesObjects) {
  RequireJava();
  const TTheirs& c = GetParam();
  // The other library numbers objects its own way: its plain save is the source its
  // encrypted file keeps.
  const std::string source = Dir + "/theirs-source-" + c.Name + ".pdf";
  const std::string encrypted = Dir + "/theirs-" + c.Name + ".pdf";
  ASSERT_EQ(Java("save " + Quote(testsupport::DataPath(kSource)) + " " + Quote(source)), 0);
  ASSERT_EQ(Java("encrypt " + Quote(source) + " " + Quote(encrypted) + " " + c.Bits + " " + Quote(Cert("carol")) +
                 "=-3904 " + Quote(Cert("alice"))),
            0);
  const Result locked = Cli({"info", encrypted});
  EXPECT_EQ(locked.Status, 0) << locked.Err;
  EXPECT_EQ(testsupport::ReportField(locked.Out, "Encrypted"), c.Shown);
  EXPECT_EQ(testsupport::ReportField(locked.Out, "Pages"), "(needs a recipient's private key: --key)");

  const std::string out = Dir + "/theirs-decrypted-" + c.Name + ".pdf";
  const Result r = WithKey({"decrypt", encrypted, out, "-q"}, "alice");
  ASSERT_EQ(r.Status, 0) << r.Err;
  if (!testsupport::HavePikepdf()) GTEST_SKIP() << "pikepdf not found";
  std::string report;
  EXPECT_TRUE(testsupport::SameObjects(source, "", out, "", "", &report)) << report;
  // A PEM key with its certificate opens it as well.
  const std::string pem = Dir + "/theirs-pem-" + c.Name + ".pdf";
  const Result fromPem = Cli({"decrypt", encrypted, pem, "-q", "--key", Dir + "/alice.key", "--cert", Cert("alice")});
  EXPECT_EQ(fromPem.Status, 0) << fromPem.Err;
}

INSTANTIATE_TEST_SUITE_P(Strengths, TheirsDecryptHere,
                         testing::Values(TTheirs{"aes256", "256", "certificate (AES 256-bit), 2 recipients"},
                                         TTheirs{"aes128", "128aes", "certificate (AES 128-bit), 2 recipients"},
                                         TTheirs{"rc4", "128", "certificate (RC4 128-bit), 2 recipients"}),
                         [](const auto& row) { return std::string(row.param.Name); });

// A key that is not a recipient's opens nothing: exit 3, and no output is written (nor an old
// one replaced).
TEST_F(CertificateInterop, AnotherPersonsKeyIsRefusedAndNothingIsWritten) {
  const std::string encrypted = Dir + "/for-alice.pdf";
  ASSERT_EQ(Cli({"encrypt", testsupport::DataPath(kSource), encrypted, "-q", "--recipient", Cert("alice")}).Status, 0);
  const std::string out = Dir + "/refused.pdf";
  const Result r = WithKey({"decrypt", encrypted, out, "-q"}, "bob");
  EXPECT_EQ(r.Status, 3);
  EXPECT_NE(r.Err.find("not a recipient's"), std::string::npos) << r.Err;
  EXPECT_FALSE(std::filesystem::exists(out));
  testsupport::WriteFile(out, "old");
  EXPECT_EQ(WithKey({"decrypt", encrypted, out, "-q", "--force"}, "bob").Status, 3);
  EXPECT_EQ(testsupport::ReadFile(out), "old");
  EXPECT_EQ(WithKey({"info", encrypted}, "bob").Status, 3);
  EXPECT_EQ(WithKey({"verify", encrypted}, "bob").Status, 3);
  EXPECT_EQ(WithKey({"verify", encrypted}, "alice").Status, 0);
  // A wrong passphrase for the right key is a key that cannot be read.
  const Result wrongPass = Cli({"decrypt", encrypted, out, "-q", "--key", Dir + "/alice.p12", "--key-password", "no"});
  EXPECT_EQ(wrongPass.Status, 3);
  EXPECT_NE(wrongPass.Err.find("passphrase"), std::string::npos) << wrongPass.Err;
  // A password is no key to such a file, and a key none to a password-protected one.
  const Result password = Cli({"decrypt", encrypted, out, "-q", "--password", "x"});
  EXPECT_EQ(password.Status, 6);
  EXPECT_NE(password.Err.find("give a recipient's private key (--key)"), std::string::npos) << password.Err;
  EXPECT_EQ(WithKey({"decrypt", testsupport::DataPath("aes_r6.pdf"), out, "-q"}, "alice").Status, 6);
}

// Protection changes in one step from passwords to certificates and back, and the objects
// come through: the last copy, decrypted by qpdf with its password, holds the source's objects.
TEST_F(CertificateInterop, ProtectionChangesBetweenPasswordsAndCertificates) {
  REQUIRE_TOOL("qpdf");
  const std::string source = testsupport::DataPath(kSource);
  const std::string passwords = Dir + "/round-passwords.pdf";
  const std::string certificates = Dir + "/round-certificates.pdf";
  const std::string back = Dir + "/round-back.pdf";
  ASSERT_EQ(Cli({"encrypt", source, passwords, "-q", "-u", "user", "-o", "owner"}).Status, 0);
  const Result toCertificates =
      Cli({"encrypt", passwords, certificates, "-q", "--password", "user", "--recipient", Cert("bob")});
  ASSERT_EQ(toCertificates.Status, 0) << toCertificates.Err;
  EXPECT_EQ(testsupport::ReportField(WithKey({"info", certificates}, "bob").Out, "Pages"), "2");
  // Only a recipient's key changes it back.
  EXPECT_EQ(WithKey({"encrypt", certificates, back, "-q", "-u", "new", "-o", "admin"}, "alice").Status, 3);
  EXPECT_FALSE(std::filesystem::exists(back));
  const Result toPasswords = WithKey({"encrypt", certificates, back, "-q", "-u", "new", "-o", "admin"}, "bob");
  ASSERT_EQ(toPasswords.Status, 0) << toPasswords.Err;
  std::string shown;
  testsupport::Run("qpdf --show-encryption --password=new " + Quote(back), &shown);
  EXPECT_NE(shown.find("R = 6"), std::string::npos) << shown;
  if (!testsupport::HavePikepdf()) GTEST_SKIP() << "pikepdf not found";
  std::string report;
  EXPECT_TRUE(testsupport::SameObjects(source, "", back, "new", "", &report)) << report;
}

// Without a key, info tells what it can: the protection and how many recipients, not a file of
// no pages that allows everything.
TEST_F(CertificateInterop, InfoWithoutKeyTellsTheProtection) {
  const std::string encrypted = Dir + "/for-two.pdf";
  ASSERT_EQ(Cli({"encrypt", testsupport::DataPath(kSource), encrypted, "-q", "--recipient", Cert("alice"),
                 "--recipient", Cert("bob") + "=none"})
                .Status,
            0);
  const Result text = Cli({"info", encrypted});
  EXPECT_EQ(text.Status, 0) << text.Err;
  EXPECT_EQ(testsupport::ReportField(text.Out, "Encrypted"), "certificate (AES 256-bit), 2 recipients");
  EXPECT_EQ(text.Out.find("Allow Printing"), std::string::npos) << text.Out;
  const Result json = Cli({"info", encrypted, "--json"});
  ASSERT_EQ(json.Status, 0);
  testsupport::WriteFile(Dir + "/info.json", json.Out);
  std::string facts;
  testsupport::Run("/usr/bin/python3 -c " +
          Quote("import json,sys; d = json.load(open(sys.argv[1])); c = d['certificate']; "
                "print(d['pages'], d['needs_password'], d['permissions']['print'], d['key_bits'], c['recipients'], "
                "c['envelopes'], c['matched_envelope'])") +
          " " + Quote(Dir + "/info.json"),
      &facts);
  EXPECT_EQ(facts, "None True None 256 2 2 None\n");
  const Result bob = WithKey({"info", encrypted, "--json"}, "bob");
  testsupport::WriteFile(Dir + "/info-bob.json", bob.Out);
  testsupport::Run("/usr/bin/python3 -c " +
          Quote("import json,sys; d = json.load(open(sys.argv[1])); c = d['certificate']; "
                "print(d['pages'], d['permissions']['print'], d['permissions']['copy'], c['matched_envelope'], "
                "c['key_subject'])") +
          " " + Quote(Dir + "/info-bob.json"),
      &facts);
  EXPECT_EQ(facts, "2 none False 1 /CN=bob\n");
  // Both follow the schema kept beside the tool.
  const std::string schema = std::string(PARVEX_TEST_DATA) + "/../../cli/info.schema.json";
  for (const char* written : {"/info.json", "/info-bob.json"})
    EXPECT_EQ(testsupport::Run("/usr/bin/python3 -c " +
                               Quote("import json, sys, jsonschema; jsonschema.validate(json.load(open(sys.argv[1])), "
                                     "json.load(open(sys.argv[2])))") +
                               " " + Quote(Dir + written) + " " + Quote(schema)),
              0)
        << written;
}

}  // namespace
