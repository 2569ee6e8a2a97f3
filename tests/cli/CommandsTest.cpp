/*
 * Runs the tool's commands end to end in this process through cli::RunCli. A local Cli helper
 * reads password files from disk and answers every prompt with one fixed string. Tests write
 * encrypted, decrypted and edited copies into temporary directories, then read them back with the
 * tool and, where installed, with qpdf, pdfinfo, groff, bash, Python or pikepdf as outside judges.
 * Exit statuses are compared with the cli::kExit constants, and standard error is searched for the
 * words each failure must name. Checks that need an outside tool are skipped or guarded when that
 * tool is absent.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "Commands.h"
#include "TestSupport.h"

using testsupport::DataPath;

namespace {

struct Result {
  int Status;
  std::string Out, Err;
};

// Runs the tool in-process; passwords not on the command line come from a script.
Result Cli(const std::vector<std::string>& args, bool interactive = false, std::string typed = "") {
  // interactive and typed are captured by value, so every prompt in one run returns the same
  // string.
  cli::PasswordSource source{[](const std::string& path) { return testsupport::ReadFile(path); },
                             [=] { return interactive; }, [=](const std::string&) { return typed; }};
  std::ostringstream out, err;
  int status = cli::RunCli(args, out, err, source);
  return {status, out.str(), err.str()};
}

}  // namespace

TEST(CliCommands, EncryptThenDecryptWithEitherPassword) {
  const std::string dir = testsupport::TempDir("cli-roundtrip");
  const std::string enc = dir + "/enc.pdf", dec = dir + "/dec.pdf";
  // Strength 40 with only print and copy allowed gives a file whose revision and permission word
  // qpdf can show.
  ASSERT_EQ(Cli({"encrypt", DataPath("sample.pdf"), enc, "--user-password", "u", "--owner-password", "o",
                 "--strength", "40", "--allow", "print,copy", "--quiet"})
                .Status,
            0);
  // The qpdf checks run only where qpdf is installed; decryption by the tool is checked either
  // way.
  if (testsupport::HaveTool("qpdf")) {
    std::string shown;
    testsupport::Run("qpdf --show-encryption --password=o " + testsupport::Quote(enc), &shown);
    EXPECT_NE(shown.find("R = 2"), std::string::npos) << shown;
    // print (and with it high-quality print) and copy allowed, the rest denied
    EXPECT_NE(shown.find("P = -44\n"), std::string::npos) << shown;
  }
  // Either password opens the file, and the report says "decrypted".
  for (const char* password : {"u", "o"}) {
    Result r = Cli({"decrypt", enc, dec, "--password", password});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_NE(r.Out.find("decrypted"), std::string::npos);
  }
  // Password from a file (first line only) and typed at a prompt.
  testsupport::WriteFile(dir + "/pw.txt", "o\nignored\n");
  EXPECT_EQ(Cli({"decrypt", enc, dec, "--password-file", dir + "/pw.txt"}).Status, 0);
  // With no password option and a terminal, the tool prompts, and the typed "u" is the user
  // password.
  EXPECT_EQ(Cli({"decrypt", enc, dec}, true, "u").Status, 0);
}

// Each strength the tool writes, with passwords typed in UTF-8: the copy has the revision of
// its strength, qpdf opens it with either password, and the tool decrypts it with either.
TEST(CliCommands, EncryptsAtEveryStrengthWithUnicodePasswords) {
  const std::string dir = testsupport::TempDir("cli-strengths");
  const std::string enc = dir + "/enc.pdf", dec = dir + "/dec.pdf";
  // WeakNote says whether the RC4 warning must appear on standard error; it is true for both RC4
  // strengths and false for the AES ones.
  struct Case {
    const char* Strength;  // nullptr: the default
    const char* User;
    const char* Owner;
    const char* Revision;
    bool WeakNote;
  } cases[] = {
      {nullptr, "\xC3\xA9\xE2\x82\xAC", "\xC5\xBD\xE6\x97\xA5\xE6\x9C\xAC", "R = 6", false},  // é€ / Ž日本
      {"aes-256", "", "owner", "R = 6", false},
      {"aes-128", "\xC3\xA9\xE2\x82\xAC", "\xC5\xBDo", "R = 4", false},  // é€ / Žo in PDFDocEncoding
      {"128", "u", "\xE2\x82\xAC", "R = 3", true},
      {"40", "u", "o", "R = 2", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Strength ? c.Strength : "default");
    std::vector<std::string> args{"encrypt", DataPath("sample.pdf"), enc, "--user-password", c.User,
                                  "--owner-password", c.Owner, "--quiet"};
    // --strength is added only when a case names one, so the first case checks the default.
    if (c.Strength) args.insert(args.end(), {"--strength", c.Strength});
    Result made = Cli(args);
    ASSERT_EQ(made.Status, 0) << made.Err;
    EXPECT_EQ(made.Err.find("RC4 is a weak cipher") != std::string::npos, c.WeakNote) << made.Err;
    // Both the user and the owner password must open the file, in qpdf and in the tool.
    for (const char* password : {c.User, c.Owner}) {
      if (testsupport::HaveTool("qpdf")) {
        std::string shown;
        testsupport::Run("qpdf --show-encryption --password=" + testsupport::Quote(password) + " " +
                             testsupport::Quote(enc),
                         &shown);
        EXPECT_NE(shown.find(c.Revision), std::string::npos) << shown;
      }
      Result r = Cli({"decrypt", enc, dec, "--password", password, "--quiet"});
      EXPECT_EQ(r.Status, 0) << r.Err;
    }
    // A wrong password at every strength gives the password exit status, not a general failure.
    EXPECT_EQ(Cli({"decrypt", enc, dec, "--password", "wrong", "--quiet"}).Status, cli::kExitPassword);
  }
  // A character RC4 and AES-128 passwords cannot hold is refused before anything is written.
  Result refused = Cli({"encrypt", DataPath("sample.pdf"), enc, "--user-password", "\xE6\x97\xA5",
                        "--owner-password", "o", "--strength", "aes-128"});
  // The refusal is a usage error, and the message names the encoding the password could not be put
  // into.
  EXPECT_EQ(refused.Status, cli::kExitUsage);
  EXPECT_NE(refused.Err.find("PDFDocEncoding"), std::string::npos) << refused.Err;
}

TEST(CliCommands, EveryCommandHasHelp) {
  // Every command answers --help with status 0 and output starting with its usage line; rfind at
  // position 0 tests for a prefix.
  for (const char* command : {"encrypt", "decrypt", "info", "verify", "set-info", "is-encrypted", "requires-password"}) {
    Result r = Cli({command, "--help"});
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(r.Out.rfind(std::string("usage: parvex-cli ") + command, 0), 0u) << r.Out;
  }
  EXPECT_EQ(Cli({"--help"}).Status, 0);
  // No arguments at all is a usage error, while a bare --help succeeds.
  EXPECT_EQ(Cli({}).Status, cli::kExitUsage);
}

// The manual page is made from the help's table: groff reads it without a warning, and it
// holds every command's help text, its options included.
TEST(CliCommands, GeneratedManualPageIsCleanAndHoldsTheHelp) {
  Result page = Cli({"--generate", "man"});
  ASSERT_EQ(page.Status, 0);
  std::string warnings;
  // ManualWords returns the page's text and fills warnings with what groff reports; an empty
  // result means the reading tools are missing.
  const std::string manual = testsupport::ManualWords(page.Out, warnings);
  if (manual.empty()) GTEST_SKIP() << "groff and man are needed to read the page";
  EXPECT_EQ(warnings, "");
  for (const char* command : {"encrypt", "decrypt", "info", "verify", "set-info", "is-encrypted", "requires-password"}) {
    SCOPED_TRACE(command);
    // Each paragraph and option after the usage line, whatever its line breaks.
    std::istringstream help(Cli({command, "--help"}).Out + "\n");
    std::string line, paragraph;
    // The usage line is skipped; only what follows it must be found in the page.
    std::getline(help, line);
    while (std::getline(help, line)) {
      // A paragraph starts at an empty line or at an option line beginning "  --", and the one
      // gathered so far is checked before it is cleared.
      const bool starts = line.empty() || line.rfind("  --", 0) == 0;
      if (starts && !paragraph.empty()) {
        EXPECT_NE(manual.find(testsupport::Words(paragraph)), std::string::npos) << paragraph;
      }
      if (starts) paragraph.clear();
      // Lines of one paragraph are joined with spaces, so the comparison does not depend on where
      // the help breaks its lines.
      paragraph += line + " ";
    }
  }
}

// The generated bash completion, run with stand-ins for bash-completion's helpers, offers
// commands, options and option values.
TEST(CliCommands, GeneratedBashCompletionOffersCommandsOptionsAndValues) {
  Result script = Cli({"--generate", "bash-completion"});
  ASSERT_EQ(script.Status, 0);
  const std::string dir = testsupport::TempDir("cli-completion");
  testsupport::WriteFile(dir + "/completion", script.Out);
  struct Case {
    const char* Line;  // the words typed; the last is completed
    const char* Offered;
  } cases[] = {
      {"parvex-cli requ", "requires-password"},
      {"parvex-cli --ge", "--generate"},
      {"parvex-cli --generate b", "bash-completion"},
      {"parvex-cli encrypt --str", "--strength"},
      {"parvex-cli encrypt in.pdf --strength aes", "aes-256 aes-128"},
      {"parvex-cli encrypt --allow print,co", "print,copy"},
      {"parvex-cli encrypt --user-password-file p", "FILES"},
      {"parvex-cli encrypt --user-password ''", ""},
      {"parvex-cli set-info x.pdf --version 1.5", "1.5"},
      {"parvex-cli set-info x.pdf --output o", "FILES:pdf"},
      {"parvex-cli decrypt x.pdf ''", "FILES:pdf"},
      {"parvex-cli decrypt --object-streams ''", "preserve generate disable"},
      {"parvex-cli is-encrypted --", "--quiet --no-repair --help"},
      {"parvex-cli encrypt in.pdf -s aes", "aes-256 aes-128"},
      {"parvex-cli bogus --", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Line);
    // The script stubs _init_completion, _filedir and compopt, sources the generated file, and
    // splits the typed line into COMP_WORDS with shell rules, so '' becomes an empty last word. It
    // then calls _parvex_cli and prints COMPREPLY on one line. The _filedir stub answers "FILES",
    // or "FILES:ext" when given an extension, so file completion shows up as that word.
    const std::string run =
        "_init_completion() { cur=${COMP_WORDS[COMP_CWORD]}; prev=${COMP_WORDS[COMP_CWORD-1]}; "
        "words=(\"${COMP_WORDS[@]}\"); cword=$COMP_CWORD; }\n"
        "_filedir() { COMPREPLY=(FILES${1:+:$1}); }\ncompopt() { :; }\n"
        "source " + testsupport::Quote(dir + "/completion") + " || exit 1\n"
        "COMP_WORDS=(" + c.Line + "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
        "_parvex_cli; echo \"${COMPREPLY[*]}\"";
    std::string offered;
    // Standard error goes into offered, so a script error shows up in the failure message and in
    // the comparison.
    ASSERT_EQ(testsupport::Run("bash -c " + testsupport::Quote(run) + " 2>&1", &offered), 0) << offered;
    // echo ends the output with a newline. An empty Offered means nothing was offered, as for a
    // value after --user-password or an unknown command.
    EXPECT_EQ(offered, std::string(c.Offered) + "\n");
  }
}

TEST(CliCommands, VersionBeforeACommandIsTheProgramsAfterOneAnOptionOfIt) {
  Result r = Cli({"--version"});
  EXPECT_EQ(r.Status, 0);
  // The version line is the program name and three dot-separated numbers.
  EXPECT_TRUE(std::regex_match(r.Out, std::regex("parvex-cli [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << r.Out;
  // Only set-info has a --version of its own (the PDF version); elsewhere it is a wrong option.
  EXPECT_EQ(Cli({"info", "--version"}).Status, cli::kExitUsage);
}

namespace {

// pdfinfo's value of a field; the value on our own info line with that label.
std::string PdfInfo(const std::string& file, const std::string& password, const std::string& field) {
  // Both helpers return the value after a label, pdfinfo's for the named field and ours from a
  // report text.
  return testsupport::PdfInfoField(file, field, password);
}
// The report text is the tool's own info output.
std::string InfoLine(const std::string& text, const std::string& label) { return testsupport::ReportField(text, label); }

}  // namespace

TEST(CliCommands, InfoAgreesWithPdfinfo) {
  // The whole test needs pdfinfo, unlike the others that only guard their qpdf or pdfinfo checks.
  REQUIRE_TOOL("pdfinfo");
  struct Case {
    const char* File;
    const char* Password;
    const char* Encryption;
  };
  // Plain files are given an empty password. For encrypted ones, either a user or an owner
  // password is used, and Encryption is the exact text the tool must show.
  const Case cases[] = {
      {"sample.pdf", "", "no"},
      {"info_texts.pdf", "", "no"},
      {"info_unicode.pdf", "", "no"},
      {"da_objstm.pdf", "", "no"},
      {"da_update.pdf", "", "no"},
      {"da_wide.pdf", "", "no"},
      {"app_rc4_128.pdf", "user", "yes (RC4 128-bit, R3)"},
      {"sec_rc4_40.pdf", "owner", "yes (RC4 40-bit, R2)"},
      {"da_rc4_128_objstm.pdf", "user", "yes (RC4 128-bit, R3)"},
      {"aes_r4.pdf", "user", "yes (AES 128-bit, R4)"},
      {"aes_r4_rc4cf.pdf", "owner", "yes (RC4 128-bit, R4)"},
      {"aes_r5.pdf", "owner", "yes (AES 256-bit, R5)"},
      {"aes_r6_unicode.pdf", "\xE6\x97\xA5\xE6\x9C\xAC", "yes (AES 256-bit, R6)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.File);
    const std::string file = DataPath(c.File);
    Result r = Cli({"info", file, "--password", c.Password});
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(InfoLine(r.Out, "Pages"), PdfInfo(file, c.Password, "Pages"));
    // pdfinfo: "612 x 792 pts (letter)"
    EXPECT_EQ(PdfInfo(file, c.Password, "Page size").rfind(InfoLine(r.Out, "Page size"), 0), 0u);
    EXPECT_EQ(InfoLine(r.Out, "Encrypted"), c.Encryption);
    for (const char* field : {"Title", "Author", "Subject", "Keywords", "Creator", "Producer"}) {
      // pdfinfo leaves out a value stored as a stream, which this tool reads.
      if (std::string(c.File) == "info_texts.pdf" && std::string(field) == "Keywords") continue;
      const std::string theirs = PdfInfo(file, c.Password, field);
      // pdfinfo reports "(none)" for a missing field where the tool prints an empty value.
      EXPECT_EQ(InfoLine(r.Out, field), theirs == "(none)" ? "" : theirs) << field;
    }
  }
  // JSON output carries the same facts.
  Result json = Cli({"info", DataPath("sec_rc4_40_denied.pdf"), "--password", "user", "--json"});
  // The JSON form carries the key size, method, revision, print right and title of this file as
  // separate fields.
  ASSERT_EQ(json.Status, 0);
  EXPECT_NE(json.Out.find("\"key_bits\": 40"), std::string::npos);
  EXPECT_NE(json.Out.find("\"method\": \"RC4\""), std::string::npos);
  EXPECT_NE(json.Out.find("\"revision\": 2"), std::string::npos);
  EXPECT_NE(json.Out.find("\"print\": \"none\""), std::string::npos);
  EXPECT_NE(json.Out.find("\"title\": \"Security fixture title\""), std::string::npos);
}

TEST(CliCommands, InfoShowsDatesAndEveryOtherEntryAndItsJsonIsValidUtf8) {
  const std::string dir = testsupport::TempDir("cli-info-unicode");
  // A file name that is not UTF-8 (the byte 0xFF).
  const std::string file = dir + "/odd\xFFname.pdf";
  testsupport::WriteFile(file, testsupport::ReadFile(DataPath("info_unicode.pdf")));
  // Text output must still work when the file name is not valid UTF-8.
  Result text = Cli({"info", file});
  ASSERT_EQ(text.Status, 0) << text.Err;
  EXPECT_EQ(InfoLine(text.Out, "Title"), "\u65e5\u672c\u8a9e\u306e\u984c\u540d \u4e2d\u6587\u6807\u9898");
  // Dates are shown in their stored form followed by the ISO form in parentheses.
  EXPECT_EQ(InfoLine(text.Out, "Creation date"), "D:20240102030405+01'00' (2024-01-02T03:04:05+01:00)");
  EXPECT_EQ(InfoLine(text.Out, "Modification date"), "D:20250607080910Z (2025-06-07T08:09:10Z)");
  EXPECT_EQ(InfoLine(text.Out, "Info Emoji"), "Party \U0001F389 smile \U0001F600 \U0001D11E");
  // Entries beyond the standard ones are shown with an "Info " label, and a name value keeps its
  // slash.
  EXPECT_EQ(InfoLine(text.Out, "Info Trapped"), "/False");

  Result json = Cli({"info", file, "--json"});
  ASSERT_EQ(json.Status, 0) << json.Err;
  testsupport::WriteFile(dir + "/info.json", json.Out);
  // Python's strict UTF-8 decoding and JSON parser are the judges.
  const std::string check =
      "import json,sys; d = json.loads(open(sys.argv[1], 'rb').read().decode('utf-8')); "
      "print(d['file'].endswith('odd\\ufffdname.pdf'), d['author'], d['creation_date_iso'], d['mod_date'], "
      "d['other_info']['LittleEndian'], d['other_info']['Trapped'], len(d['other_info']['Long']), "
      "'Title' in d['other_info'], d['other_info']['Undefined'])";
  std::string parsed;
  // A non-zero status means Python could not decode or parse the JSON, and the first 400 bytes are
  // shown.
  ASSERT_EQ(testsupport::Run("/usr/bin/python3 -c " + testsupport::Quote(check) + " " + testsupport::Quote(dir + "/info.json"), &parsed), 0)
      << json.Out.substr(0, 400);
  EXPECT_EQ(parsed,
            "True \u0418\u0432\u0430\u043d \u041f\u0435\u0442\u0440\u043e\u0432 2024-01-02T03:04:05+01:00 "
            "D:20250607080910Z Little \u00e9ndian \u2713 \U0001F600 /False 2600 False a\uFFFDb\uFFFDc\uFFFDd\n");
}

TEST(CliCommands, SetInfoStoresUtf8TextDatesAndAnyEntryOrRefusesWithoutChange) {
  const std::string dir = testsupport::TempDir("cli-setinfo-unicode");
  const std::string file = dir + "/doc.pdf";
  testsupport::WriteFile(file, testsupport::ReadFile(DataPath("info_unicode.pdf")));
  // One call sets text in two scripts, a custom key, an empty value for a key given with a slash,
  // two removals, and one date in ISO form and one in PDF form.
  Result r = Cli({"set-info", file, "--title", "\u65e5\u672c\u8a9e", "--author", "\u0418\u0432\u0430\u043d",
                  "--set", "Custom=\u00c5 \u20ac", "--set", "/Emoji=", "--remove", "Keywords", "--remove", "Trapped",
                  "--creation-date", "2020-02-03T04:05:06+01:00", "--mod-date", "D:20210101000000Z"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  Result info = Cli({"info", file});
  EXPECT_EQ(InfoLine(info.Out, "Title"), "\u65e5\u672c\u8a9e");
  EXPECT_EQ(InfoLine(info.Out, "Author"), "\u0418\u0432\u0430\u043d");
  EXPECT_EQ(InfoLine(info.Out, "Keywords"), "");
  EXPECT_EQ(InfoLine(info.Out, "Info Custom"), "\u00c5 \u20ac");
  // "--set /Emoji=" keeps the key with an empty value; the leading slash is accepted.
  EXPECT_EQ(InfoLine(info.Out, "Info Emoji"), "");
  EXPECT_EQ(InfoLine(info.Out, "Info Trapped"), "(none)");
  // An ISO date is stored in PDF form, with its offset written as +01'00'.
  EXPECT_EQ(InfoLine(info.Out, "Creation date"), "D:20200203040506+01'00' (2020-02-03T04:05:06+01:00)");
  EXPECT_EQ(InfoLine(info.Out, "Modification date"), "D:20210101000000Z (2021-01-01T00:00:00Z)");
  if (testsupport::HaveTool("pdfinfo")) {
    EXPECT_EQ(PdfInfo(file, "", "Title"), "\u65e5\u672c\u8a9e");
    EXPECT_EQ(PdfInfo(file, "", "Author"), "\u0418\u0432\u0430\u043d");
  }
  // pikepdf shows the stored bytes. Custom is one byte per character, while the title starts with
  // the FE FF mark of UTF-16BE.
  if (testsupport::HavePikepdf()) {
    const auto stored = testsupport::InfoStrings(file);
    EXPECT_EQ(stored.at("Custom").Stored, "\xC5 \xA0") << "PDFDocEncoding where every character has a byte";
    EXPECT_EQ(stored.at("Title").Stored, "\xFE\xFF\x65\xE5\x67\x2C\x8A\x9E");
  }

  // Refusals: text that is not UTF-8, a date that is none, a --set without a key; the file
  // stays as it was.
  const std::string before = testsupport::ReadFile(file);
  // Each refusal is run alone against the same file; the first word of each is the option that
  // must be named in the error.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--title", "bad \xC3"}, {"--set", "Key=\xFF"}, {"--creation-date", "yesterday"},
        {"--mod-date", "D:20211340"}, {"--set", "=value"}, {"--set", "novalue"}, {"--remove", "/"}}) {
    std::vector<std::string> command{"set-info", file};
    command.insert(command.end(), args.begin(), args.end());
    Result refused = Cli(command);
    EXPECT_EQ(refused.Status, cli::kExitUsage) << args[0] << " " << args[1];
    EXPECT_NE(refused.Err.find(args[0]), std::string::npos) << refused.Err;
  }
  // Byte-for-byte equality shows that no refused call wrote anything.
  EXPECT_EQ(testsupport::ReadFile(file), before);
}

TEST(CliCommands, VerifyNamesThePassword) {
  struct Case {
    const char* File;
    const char* Password;
    const char* Verdict;
    int Status;
  };
  // Each case names the verdict word and the exit status; a plain file gets kExitState.
  const Case cases[] = {
      {"sec_rc4_128.pdf", "user", "user", 0},
      {"sec_rc4_128.pdf", "owner", "owner", 0},
      {"sec_rc4_128_emptyowner.pdf", "user", "both (user and owner)", 0},
      {"sec_rc4_128.pdf", "wrong", "incorrect", 3},
      {"sample.pdf", "", "not encrypted", cli::kExitState},
  };
  // The verdict line "<path>: <verdict>" is printed on standard output even when the status is a
  // failure.
  for (const Case& c : cases) {
    Result r = Cli({"verify", DataPath(c.File), "--password", c.Password});
    EXPECT_EQ(r.Status, c.Status) << c.File << " " << c.Password;
    EXPECT_EQ(r.Out, DataPath(c.File) + ": " + c.Verdict + "\n");
  }
  Result missing = Cli({"verify", "/nonexistent.pdf", "--password", "x"});
  // A missing file gives the I/O status, and the error names the path.
  EXPECT_EQ(missing.Status, cli::kExitIo);
  EXPECT_NE(missing.Err.find("/nonexistent.pdf"), std::string::npos);
}

TEST(CliCommands, SetInfoInPlaceAndToAnotherFile) {
  const std::string dir = testsupport::TempDir("cli-setinfo");
  const std::string file = dir + "/doc.pdf";
  testsupport::WriteFile(file, testsupport::ReadFile(DataPath("sample.pdf")));
  // --version rewrites the PDF version in the header; the test reads it back as "PDF version".
  Result r = Cli({"set-info", file, "--title", "Caf\xC3\xA9 \xE2\x84\xA2", "--author", "Someone", "--version", "1.5"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  Result info = Cli({"info", file});
  EXPECT_EQ(InfoLine(info.Out, "Title"), "Caf\xC3\xA9 \xE2\x84\xA2");
  EXPECT_EQ(InfoLine(info.Out, "Author"), "Someone");
  EXPECT_EQ(InfoLine(info.Out, "PDF version"), "1.5");
  if (testsupport::HaveTool("pdfinfo")) {
    EXPECT_EQ(PdfInfo(file, "", "Title"), "Caf\xC3\xA9 \xE2\x84\xA2");
  }

  const std::string copy = dir + "/copy.pdf";
  // With --output the edit goes to the copy only, and the source keeps an empty subject.
  ASSERT_EQ(Cli({"set-info", file, "--subject", "S", "--output", copy}).Status, 0);
  EXPECT_EQ(InfoLine(Cli({"info", copy}).Out, "Subject"), "S");
  EXPECT_EQ(InfoLine(Cli({"info", file}).Out, "Subject"), "");

  // Refusals leave the file as it was.
  const std::string before = testsupport::ReadFile(file);
  // This version change is refused as a usage error; the checks at the end show it left the file
  // as it was.
  EXPECT_EQ(Cli({"set-info", file, "--version", "1.7"}).Status, cli::kExitUsage);
  // An update appended to the file cannot change its header.
  Result appended = Cli({"set-info", file, "--version", "1.4", "--incremental"});
  EXPECT_EQ(appended.Status, cli::kExitUsage);
  EXPECT_NE(appended.Err.find("header"), std::string::npos);
  const std::string locked = dir + "/locked.pdf";
  testsupport::WriteFile(locked, testsupport::ReadFile(DataPath("sec_rc4_40.pdf")));
  // An encrypted file is not edited without a password; the status is the password one, and the
  // message asks for the owner password.
  Result encrypted = Cli({"set-info", locked, "--title", "x"});
  EXPECT_EQ(encrypted.Status, cli::kExitPassword);
  EXPECT_NE(encrypted.Err.find("owner password"), std::string::npos);
  EXPECT_EQ(testsupport::ReadFile(file), before);
  EXPECT_EQ(testsupport::ReadFile(locked), testsupport::ReadFile(DataPath("sec_rc4_40.pdf")));
}

TEST(CliCommands, DamagedFilesAreRepairedWithAWarningOrRefusedWithNoRepair) {
  const std::string dir = testsupport::TempDir("cli-repair");
  const std::string damaged = DataPath("repair_shift3.pdf");
  Result info = Cli({"info", damaged});
  EXPECT_EQ(info.Status, 0);
  // The damaged file is still read whole, all 9 pages, while the warning goes to standard error in
  // the form "warning: <path>: ".
  EXPECT_NE(info.Out.find("Pages:                                     9"), std::string::npos) << info.Out;
  EXPECT_NE(info.Err.find("warning: " + damaged + ": "), std::string::npos) << info.Err;
  Result json = Cli({"info", damaged, "--json"});
  EXPECT_NE(json.Out.find("\"repaired\": true"), std::string::npos) << json.Out;
  EXPECT_NE(json.Out.find("\"warnings\": [\"the cross-reference data"), std::string::npos) << json.Out;
  // An undamaged file reports repaired false and an empty warnings list, side by side.
  EXPECT_NE(Cli({"info", DataPath("sample.pdf"), "--json"}).Out.find("\"repaired\": false,\n  \"warnings\": []"),
            std::string::npos);
  // Every command repairs and says so; with --no-repair, the writing ones write nothing.
  const std::vector<std::vector<std::string>> commands = {
      {"encrypt", damaged, dir + "/e.pdf", "--user-password", "u", "--owner-password", "o", "--quiet"},
      {"set-info", damaged, "--author", "X", "--output", dir + "/s.pdf"},
      {"verify", damaged, "--password", ""},
  };
  // Each command repairs and warns; verify ends with kExitState because the repaired file is not
  // encrypted.
  for (const auto& command : commands) {
    Result repaired = Cli(command);
    // verify says "not encrypted" with its own status
    EXPECT_EQ(repaired.Status, command[0] == "verify" ? cli::kExitState : 0) << command[0] << ": " << repaired.Err;
    EXPECT_NE(repaired.Err.find("warning:"), std::string::npos) << command[0];
  }
  // Only the two writing commands are rerun. Their output is removed first, so a file found
  // afterwards could only come from the --no-repair run.
  for (const auto& command : {commands[0], commands[1]}) {
    std::filesystem::remove(command[0] == "encrypt" ? dir + "/e.pdf" : dir + "/s.pdf");
    std::vector<std::string> strict = command;
    strict.push_back("--no-repair");
    Result refused = Cli(strict);
    EXPECT_NE(refused.Status, 0) << command[0];
    EXPECT_FALSE(std::filesystem::exists(command[0] == "encrypt" ? dir + "/e.pdf" : dir + "/s.pdf")) << command[0];
  }
}

// --object-streams picks how encrypt and decrypt write what the source keeps in object streams.
// Each --object-streams mode over a file with object streams and one without: the encrypted
// and the decrypted copy have object streams as the mode says, qpdf checks them, and their
// objects are the source's as qpdf reads them.
TEST(CliCommands, ObjectStreamsOptionKeepsMakesOrFlattensObjectStreams) {
  const std::string dir = testsupport::TempDir("cli-objstm");
  const std::string enc = dir + "/enc.pdf", dec = dir + "/dec.pdf";
  const bool qpdf = testsupport::HaveTool("qpdf");
  // The script compares two files' objects; its arguments are the source, the source's password
  // (none), the file under test and that file's password.
  const std::string same = "/usr/bin/python3 " + testsupport::Quote(std::string(PARVEX_TEST_DATA) + "/../../tools/pdf_same_objects.py");
  struct Case {
    const char* Encrypt;  // the mode of the encrypted copy
    const char* Decrypt;  // the mode of its decrypted copy
    const char* File;
    bool EncryptedStreams, DecryptedStreams;
  } cases[] = {
      {"preserve", "preserve", "da_objstm.pdf", true, true},
      {"preserve", "preserve", "sample.pdf", false, false},
      {"disable", "disable", "da_objstm.pdf", false, false},
      {"generate", "generate", "da_objstm.pdf", true, true},
      {"generate", "generate", "sample.pdf", true, true},
      // Objects that were plain in the encrypted file: their strings are decrypted on the way in.
      {"disable", "generate", "info_unicode.pdf", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Encrypt) + " then " + c.Decrypt + ", " + c.File);
    const std::string source = DataPath(c.File);
    ASSERT_EQ(Cli({"encrypt", source, enc, "--user-password", "u", "--owner-password", "o", "--object-streams",
                   c.Encrypt, "--quiet"})
                  .Status,
              0);
    ASSERT_EQ(Cli({"decrypt", enc, dec, "--password", "u", "--object-streams", c.Decrypt, "--quiet"}).Status, 0);
    // The encrypted copy is opened with "u" and the decrypted one with no password.
    for (const auto& [file, password, streams] :
         {std::tuple{enc, "u", c.EncryptedStreams}, std::tuple{dec, "", c.DecryptedStreams}}) {
      SCOPED_TRACE(file);
      // A search of the raw bytes for /ObjStm tells whether the copy has object streams at all.
      EXPECT_EQ(testsupport::ReadFile(file).find("/ObjStm") != std::string::npos, streams);
      // Both the qpdf check and the object comparison are skipped without qpdf.
      if (!qpdf) continue;
      std::string report;
      EXPECT_EQ(testsupport::Run("qpdf --check --password=" + std::string(password) + " " + testsupport::Quote(file) +
                                     " 2>&1",
                                 &report),
                0)
          << report;
      EXPECT_EQ(testsupport::Run(same + " " + testsupport::Quote(source) + " '' " + testsupport::Quote(file) + " " +
                                     testsupport::Quote(password) + " 2>&1",
                                 &report),
                0)
          << report;
    }
  }
  // "fold" is not a mode, so encrypt stops with a usage error that lists the three modes.
  Result r = Cli({"encrypt", DataPath("da_objstm.pdf"), enc, "--object-streams", "fold"});
  EXPECT_EQ(r.Status, cli::kExitUsage);
  EXPECT_NE(r.Err.find("--object-streams must be preserve, generate or disable"), std::string::npos) << r.Err;
}

// A file whose objects decode to more than it may take is refused as damaged, naming the
// object, by every command that reads them; set-info does not call it a failure to store.
TEST(CliCommands, DecodingPastTheBudgetFailsAsDamaged) {
  const std::string file = std::string(PARVEX_TEST_DATA) + "/../hostile/hostile_objstm_far_member.pdf";
  const std::string dir = testsupport::TempDir("cli-budget");
  const std::vector<std::vector<std::string>> commands = {
      {"info", file},
      {"set-info", file, "--title", "T", "--output", dir + "/out.pdf"},
      {"encrypt", file, dir + "/out.pdf", "--user-password", "u", "--owner-password", "o"},
  };
  // Each reading command exits as damaged, names the object in its message and leaves no output
  // file.
  for (const auto& command : commands) {
    const Result r = Cli(command);
    EXPECT_EQ(r.Status, cli::kExitDamaged) << command[0];
    EXPECT_NE(r.Err.find("object 6 decodes to more than"), std::string::npos) << command[0] << ": " << r.Err;
    EXPECT_FALSE(std::filesystem::exists(dir + "/out.pdf")) << command[0];
  }
}

// An AES-256 file whose /UE gives a wrong key: verify and decrypt refuse the user password as
// damaged key data (their own message and exit status), and write nothing.
TEST(CliCommands, KeyDataThatFailThePermsCheckAreRefusedAsDamaged) {
  const std::string dir = testsupport::TempDir("cli-ue-corrupt");
  const std::string file = DataPath("aes_r6_ue_corrupt.pdf");
  // verify, decrypt and info all reach the key check with the user password.
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"verify", file, "--password", "user"},
        std::vector<std::string>{"decrypt", file, dir + "/out.pdf", "--password", "user"},
        std::vector<std::string>{"info", file, "--password", "user"}}) {
    SCOPED_TRACE(command[0]);
    const Result refused = Cli(command);
    EXPECT_EQ(refused.Status, cli::kExitDamaged);
    EXPECT_NE(refused.Err.find("key data are damaged"), std::string::npos) << refused.Err;
    // Standard output has no verdict naming the user password.
    EXPECT_EQ(refused.Out.find("user"), std::string::npos) << refused.Out;
  }
  EXPECT_FALSE(std::filesystem::exists(dir + "/out.pdf"));
  // The owner password still verifies with status 0.
  EXPECT_EQ(Cli({"verify", file, "--password", "owner"}).Status, 0);
}

// Damaged AES values decrypt as far as they go, with one warning naming their objects.
TEST(CliCommands, DecryptWarnsOfDamagedAesData) {
  const std::string dir = testsupport::TempDir("cli-aes-damage");
  const Result result = Cli({"decrypt", DataPath("aes_r6_bad_pad.pdf"), dir + "/out.pdf", "--password", "user"});
  EXPECT_EQ(result.Status, 0);
  // One warning lists every damaged object, and the decrypted file is still written.
  EXPECT_NE(result.Err.find("warning: " + DataPath("aes_r6_bad_pad.pdf") + ": objects 2, 6: AES-encrypted data damaged"),
            std::string::npos)
      << result.Err;
  EXPECT_TRUE(std::filesystem::exists(dir + "/out.pdf"));
}

// A set-info whose written copy does not read back whole (a trailer without /Root, no repair
// allowed) fails naming the input, which is what is damaged, not the output.
TEST(CliCommands, SetInfoNamesTheInputWhenTheInputIsAtFault) {
  const std::string dir = testsupport::TempDir("cli-setinfo-input");
  const std::string input = dir + "/no-root.pdf", output = dir + "/out.pdf";
  // The input is built by hand: four objects, a cross-reference table with their real offsets, and
  // a trailer with /Info but no /Root.
  std::string text = "%PDF-1.4\n";
  const char* objects[] = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>", "<< /Title (t) >>"};
  std::vector<size_t> offsets;
  for (size_t i = 0; i < std::size(objects); ++i) {
    // Each object's offset is taken before its text is appended, so the table points at its "N 0
    // obj" line.
    offsets.push_back(text.size());
    text += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = text.size();
  // "0 5" covers the free entry 0 and the four objects, matching /Size 5.
  text += "xref\n0 5\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    char entry[32];
    // Each entry is a 10-digit offset, a 5-digit generation, "n" and a space-newline ending, 20
    // bytes in all.
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    text += entry;
  }
  text += "trailer\n<< /Size 5 /Info 4 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  std::ofstream(input, std::ios::binary) << text;

  // --no-repair keeps the tool from rebuilding the missing /Root, so the written copy does not
  // read back whole.
  const Result result = Cli({"set-info", input, "--title", "x", "--output", output, "--no-repair"});
  EXPECT_NE(result.Status, 0);
  // The error starts with the program name and the input path, and the output path does not appear
  // in it.
  EXPECT_EQ(result.Err.rfind("parvex-cli: " + input + ": ", 0), 0u) << result.Err;
  EXPECT_EQ(result.Err.find(output), std::string::npos) << result.Err;
  // The failed copy is not left behind.
  EXPECT_FALSE(std::filesystem::exists(output));
}
