/*
 * Tests each command-line support piece on its own, with inputs built in the test: the argument
 * scanner Args over an OptionSpec, the progress bar, ReadPassword over a PasswordSource, the right
 * names, the mapping of result codes to exit statuses, and the blanking of password values in
 * argv. Each check is either a returned value or the exact Text of the UsageError thrown. The Args
 * and ReadPassword tests share the kSpec table. Only the /dev/zero test reads a real file, through
 * SystemPasswordSource.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "CliSupport.h"

using namespace cli;

namespace {
// Going by the tests below, the first list holds options that take a value, the second holds
// flags, the third holds the options that may be given more than once ("set" collects both of its
// values, while a second "strength" is refused), and the last maps one-letter forms to long names.
const OptionSpec kSpec{{"user-password", "owner-password", "password", "password-file", "password-env", "strength",
                        "set"},
                       {"quiet"},
                       {"set"},
                       {{'p', "password"}, {'q', "quiet"}}};
}  // namespace

TEST(CliArgs, ScansOptionsFlagsAndPositionals) {
  // Everything after "--" is positional even if it starts with dashes, and "--owner-password=o=x"
  // splits only at the first '=', so the value keeps its own '='.
  Args a({"in.pdf", "--user-password", "u", "--owner-password=o=x", "--quiet", "--set", "A=1", "--set=B=2", "--",
          "--odd.pdf"},
         kSpec);
  EXPECT_EQ(a.Positional(), (std::vector<std::string>{"in.pdf", "--odd.pdf"}));
  EXPECT_EQ(a.Get("user-password"), "u");
  EXPECT_EQ(a.Get("owner-password"), "o=x");
  EXPECT_EQ(a.GetAll("set"), (std::vector<std::string>{"A=1", "B=2"}));
  EXPECT_TRUE(a.Has("quiet"));
  // Get returns an optional, so an option never given has no value at all, which differs from an
  // empty string.
  EXPECT_FALSE(a.Get("strength").has_value());
}

// One-letter forms stand for their options, also for the "given twice" check, and every option
// is kept in the order given.
TEST(CliArgs, ShortFormsAndTheOrderGiven) {
  // A value may follow a short form as the next word, and positionals may sit between options.
  Args a({"-p", "pw", "in.pdf", "-q", "--set", "A=1", "--password-env=V"}, kSpec);
  EXPECT_EQ(a.Get("password"), "pw");
  EXPECT_TRUE(a.Has("quiet"));
  EXPECT_EQ(a.Positional(), (std::vector<std::string>{"in.pdf"}));
  // Ordered keeps every option under its long name in command-line order, and a flag is recorded
  // with an empty value.
  EXPECT_EQ(a.Ordered(), (std::vector<std::pair<std::string, std::string>>{
                             {"password", "pw"}, {"quiet", ""}, {"set", "A=1"}, {"password-env", "V"}}));
  // "-p" and "--password" count as the same option, so giving both is "given more than once".
  EXPECT_THROW(Args({"-p", "a", "--password", "b"}, kSpec), UsageError);
  // A short form that needs a value but ends the line is refused as well.
  EXPECT_THROW(Args({"-p"}, kSpec), UsageError);
}

// The bar never reaches the terminal's last column, however narrow, and is wiped whole.
TEST(CliProgress, FitsTheTerminalWidth) {
  // The column counts shrink down to 4, narrower than any label, to show the bar cuts itself
  // rather than wrapping.
  for (const int columns : {120, 80, 40, 24, 12, 4}) {
    SCOPED_TRACE(columns);
    testing::internal::CaptureStderr();
    {
      // The inner block destroys the bar before capture stops, so whatever it writes on ending is
      // part of the captured text.
      ProgressBar bar(true, "encrypting", columns);
      for (int percent : {0, 37, 100}) bar.Update(percent);
    }
    const std::string drawn = testing::internal::GetCapturedStderr();
    size_t widest = 0;
    // Each redraw starts with '\r'. The search begins one past start so it finds the next '\r',
    // and the width leaves out that leading '\r'. For "\rabc\rxy", the first segment runs from 0
    // to 4, so its width is 3.
    for (size_t start = 0; start < drawn.size();) {
      const size_t end = std::min(drawn.find('\r', start + 1), drawn.size());
      widest = std::max(widest, end - start - 1);
      start = end;
    }
    // For widths below 5 the limit becomes 5, so at 4 columns any drawing of up to 4 characters
    // passes.
    EXPECT_LT(widest, static_cast<size_t>(std::max(columns, 5))) << drawn;
    EXPECT_NE(drawn.find("100%"), std::string::npos) << drawn;
    // No newline at all: the bar only redraws in place, and its wipe does not move to a new line
    // either.
    EXPECT_EQ(drawn.find('\n'), std::string::npos);
  }
}

TEST(CliArgs, RefusesMistakesNamingThem) {
  struct Case {
    std::vector<std::string> Argv;
    const char* Says;
  } cases[] = {
      {{"--user-password"}, "option --user-password needs a value"},
      {{"--quiet=1"}, "option --quiet takes no value"},
      {{"-x"}, "unknown option -x"},
      // Unknown is said before anything else, even when it ends the line.
      {{"a", "--bogus"}, "unknown option --bogus"},
      {{"--bogus=1"}, "unknown option --bogus"},
      {{"--strength", "40", "--strength=128"}, "option --strength is given more than once"},
      {{"--quiet", "--quiet"}, "option --quiet is given more than once"},
  };
  // Every case must throw. Constructing Args without an exception records a failure named by the
  // expected message.
  for (const Case& c : cases) {
    try {
      Args a(c.Argv, kSpec);
      ADD_FAILURE() << c.Says;
    } catch (const UsageError& e) {
      EXPECT_EQ(e.Text, c.Says);
    }
  }
  // Check takes the fewest and the most positionals allowed; here both are 2.
  EXPECT_THROW(Args({"a"}, kSpec).Check(2, 2), UsageError);            // too few files
  EXPECT_THROW(Args({"a", "b", "c"}, kSpec).Check(2, 2), UsageError);  // too many
}

// The fake source returns "piped\n" for "-" and a two-line file with a CRLF ending for any other
// path. It claims a terminal, and each prompt hands out the next queued answer, or "typed" when
// the queue is empty, counting every prompt.
TEST(CliPasswords, ComeFromOneSourceAsTyped) {
  int prompts = 0;
  std::vector<std::string> answers;
  PasswordSource source{
      [](const std::string& path) { return path == "-" ? std::string("piped\n") : std::string("fil\xC3\xA9\r\nrest"); },
      [] { return true; },
      [&](const std::string&) {
        ++prompts;
        std::string next = answers.empty() ? "typed" : answers.front();
        if (!answers.empty()) answers.erase(answers.begin());
        return next;
      }};
  EXPECT_EQ(ReadPassword(Args({"--password", "caf\xC3\xA9"}, kSpec), "password", "", source), "caf\xC3\xA9");
  // Only the first line of the file is used, with its "\r\n" stripped.
  EXPECT_EQ(ReadPassword(Args({"--password-file", "pw.txt"}, kSpec), "password", "", source), "fil\xC3\xA9");
  EXPECT_EQ(ReadPassword(Args({"--password-file", "-"}, kSpec), "password", "", source), "piped");
  // An empty value on the command line is an empty password, not a missing one, so it does not
  // prompt; prompts stays 0.
  EXPECT_EQ(ReadPassword(Args({"--password", ""}, kSpec), "password", "", source), "");
  EXPECT_EQ(prompts, 0);
  // With no password option and a terminal, ReadPassword prompts once.
  EXPECT_EQ(ReadPassword(Args({}, kSpec), "password", "Password: ", source), "typed");
  EXPECT_EQ(prompts, 1);
  // TAsk::Never gives no password instead of prompting.
  EXPECT_EQ(ReadPassword(Args({}, kSpec), "password", "Password: ", source, TAsk::Never), std::nullopt);
  // A new password is asked twice; two different answers are refused.
  EXPECT_EQ(ReadPassword(Args({}, kSpec), "password", "Password: ", source, TAsk::Twice), "typed");
  EXPECT_EQ(prompts, 3);
  answers = {"first", "second"};
  // The queued "first" and "second" differ, so the two prompts end in a UsageError and the count
  // reaches 5.
  EXPECT_THROW(ReadPassword(Args({}, kSpec), "password", "Password: ", source, TAsk::Twice), UsageError);
  // Not a terminal: a missing password is none, never a prompt.
  source.IsInteractive = [] { return false; };
  // With no terminal and no option the result is no password, and the unchanged count of 5 shows
  // no prompt happened.
  EXPECT_EQ(ReadPassword(Args({}, kSpec), "password", "Password: ", source), std::nullopt);
  EXPECT_EQ(prompts, 5);
  // One password from two sources at once is refused.
  EXPECT_THROW(ReadPassword(Args({"--password", "a", "--password-file", "b"}, kSpec), "password", "", source),
               UsageError);
  // Longer than 1024 bytes: refused, from any source.
  EXPECT_EQ(ReadPassword(Args({"--password", std::string(kMaxPasswordBytes, 'x')}, kSpec), "password", "", source)->size(),
            kMaxPasswordBytes);
  // kMaxPasswordBytes itself passes; one byte more is refused.
  EXPECT_THROW(ReadPassword(Args({"--password", std::string(kMaxPasswordBytes + 1, 'x')}, kSpec), "password", "", source),
               UsageError);
  // The replaced reader returns an over-long password, so the limit applies to "-" input as well
  // as to the command line.
  source.ReadFile = [](const std::string&) { return std::string(kMaxPasswordBytes + 1, 'x'); };
  EXPECT_THROW(ReadPassword(Args({"--password-file", "-"}, kSpec), "password", "", source), UsageError);
}

// A password file without a line end (/dev/zero) is read no further than a password can be long.
TEST(CliPasswords, EndlessPasswordFileIsRefused) {
  // SystemPasswordSource reads /dev/zero for real, and the call must end with a refusal instead of
  // reading forever.
  EXPECT_THROW(ReadPassword(Args({"--password-file", "/dev/zero"}, kSpec), "password", "", SystemPasswordSource()),
               UsageError);
}

TEST(CliRights, ParsesListsOfRightNames) {
  Rights all = ParseRights("all");
  EXPECT_TRUE(all.Print && all.Modify && all.Copy && all.Annotate && all.FillForms && all.Accessibility &&
              all.Assemble);
  Rights none = ParseRights("none");
  EXPECT_FALSE(none.Print || none.Modify || none.Copy || none.Annotate || none.FillForms ||
               none.Accessibility || none.Assemble);
  Rights some = ParseRights("print,fill-forms");
  // "print" brings high-quality printing with it.
  EXPECT_TRUE(some.Print && some.PrintHighQuality && some.FillForms);
  EXPECT_FALSE(some.Copy || some.Modify);
  // "print-low" gives Print without PrintHighQuality, and "modify-other" gives Modify without
  // Assemble.
  Rights low = ParseRights("print-low,modify-other");
  EXPECT_TRUE(low.Print && low.Modify);
  EXPECT_FALSE(low.PrintHighQuality || low.Assemble);
  // Restricted is true for this partial set and false when every right is granted.
  EXPECT_TRUE(Restricted(low));
  EXPECT_FALSE(Restricted(all));
  // What 40-bit RC4 cannot hold apart: low-quality printing and modify without assemble here.
  EXPECT_EQ(RightsLostAt40Bits(low).size(), 2u);
  EXPECT_TRUE(RightsLostAt40Bits(all).empty());
  EXPECT_TRUE(RightsLostAt40Bits(ParseRights("print,copy,accessibility")).empty());
  // pdftk's names, any case, lists with spaces.
  Rights pdftk = ParseRights("Printing ScreenReaders, fillin");
  EXPECT_TRUE(pdftk.Print && pdftk.PrintHighQuality && pdftk.Accessibility && pdftk.FillForms);
  EXPECT_FALSE(pdftk.Copy || pdftk.Modify || pdftk.Annotate || pdftk.Assemble);
  Rights degraded = ParseRights("DegradedPrinting");
  EXPECT_TRUE(degraded.Print);
  EXPECT_FALSE(degraded.PrintHighQuality);
  // An unknown name anywhere in the list, or an empty list, is a usage error.
  EXPECT_THROW(ParseRights("print,scan"), UsageError);
  EXPECT_THROW(ParseRights(""), UsageError);
}

TEST(CliResults, EveryFileCodeHasWordsAndAKindOfExit) {
  EXPECT_EQ(ExitStatusForCode(0), kExitOk);
  EXPECT_EQ(ExitStatusForCode(404), kExitPassword);
  EXPECT_EQ(ExitStatusForCode(409), kExitDamaged);
  EXPECT_EQ(ExitStatusForCode(402), kExitIo);
  EXPECT_EQ(ExitStatusForCode(406), kExitState);
  // Every failure code from 401 to 409 has its own text, different from the text for success.
  for (int code = 401; code <= 409; ++code) EXPECT_NE(ResultCodeText(code), ResultCodeText(0)) << code;
}

// The values of the password options are blanked where the program's argument list lies;
// everything else, and a password after "--" (a file name there), is left as it was.
TEST(CliPasswords, ArgumentValuesAreBlankedInPlace) {
  // Each case gives the words after the program name and the same words as they should read once
  // the password values are blanked.
  struct {
    std::vector<std::string> Given;
    std::vector<std::string> Left;
  } cases[] = {
      {{"decrypt", "in.pdf", "out.pdf", "--password", "pw"}, {"decrypt", "in.pdf", "out.pdf", "--password", ""}},
      {{"encrypt", "a", "b", "--user-password=u1", "--owner-password", "o2"},
       {"encrypt", "a", "b", "--user-password=", "--owner-password", ""}},
      {{"verify", "a", "--password-file", "pw.txt"}, {"verify", "a", "--password-file", "pw.txt"}},
      {{"verify", "--", "--password", "x"}, {"verify", "--", "--password", "x"}},
      {{"verify", "a", "--password"}, {"verify", "a", "--password"}},
      {{"encrypt", "a", "b", "-u", "u1", "-o", "o2", "-q"}, {"encrypt", "a", "b", "-u", "", "-o", "", "-q"}},
      {{"decrypt", "a", "b", "-p", "pw", "-f"}, {"decrypt", "a", "b", "-p", "", "-f"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> storage = c.Given;
    // argv[0] is the program name, as in a real main, so the scan starts at the first real
    // argument.
    storage.insert(storage.begin(), "parvex-cli");
    std::vector<char*> argv;
    // The char pointers aim into the strings in storage, so blanking done through argv shows in
    // storage.
    for (std::string& arg : storage) argv.push_back(arg.data());
    HidePasswordArguments(static_cast<int>(argv.size()), argv.data());
    std::vector<std::string> left;
    // Each argument's bytes as they lie now: a blanked value is zeros over its whole length.
    for (size_t i = 1; i < storage.size(); ++i) {
      // A blanked value keeps its length as zero bytes. Padding the expected word with '\0' to
      // that length and comparing turns a match back into the short expected form. For "pw"
      // blanked, the bytes are "\0\0", the padded expected "" is "\0\0" too, and "" is recorded.
      std::string expected = c.Left[i - 1];
      expected.resize(storage[i].size(), '\0');
      left.push_back(storage[i] == expected ? c.Left[i - 1] : storage[i]);
    }
    EXPECT_EQ(left, c.Left);
  }
}
