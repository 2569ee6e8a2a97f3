/*
 * Supports the command-line tools in several ways: it parses arguments against an option spec,
 * gets passwords, undoes terminal and temporary-file changes on a signal, parses rights lists,
 * draws a progress bar on standard error and maps facade result codes to exit statuses. Passwords
 * come from the command line, a file, the environment or an echo-free prompt, and are capped at
 * kMaxPasswordBytes. TEchoOff and OnInterrupt share gSavedTerminal and gTerminalChanged, so a
 * signal during a prompt restores the echo once InstallInterruptCleanup has run.
 */
#include "CliSupport.h"

#include "pdf/facade/uNorvex.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string_view>

#include "TextCodec.h"
#include "pdf/platform/uPlatformFile.h"
#include "pdf/security/uPDFSecret.h"

namespace cli {

// An errorNumber of 0 gives what alone; otherwise the strerror text follows, as in ("cannot
// write", EPIPE) giving "cannot write: " plus the broken-pipe message.
std::string WithReason(const std::string& what, int errorNumber) {
  return errorNumber ? what + ": " + std::strerror(errorNumber) : what;
}

namespace {

bool Listed(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

// Walks argv once, letting Add consume an option's value by advancing i. After "--" every argument
// is positional, and "-h" always sets help even when the spec lacks it.
Args::Args(const std::vector<std::string>& argv, const OptionSpec& spec) {
  bool onlyPositional = false;
  for (size_t i = 0; i < argv.size(); ++i) {
    const std::string& a = argv[i];
    // An argument is taken as positional or short here when options are over, when it is one
    // character, or when it does not start with "--".
    if (onlyPositional || a.size() < 2 || a.compare(0, 2, "--") != 0) {
      // "-" alone is a positional argument (standard input / output).
      if (!onlyPositional && a.size() > 1 && a[0] == '-' && a != "-") {
        if (a == "-h") { FOptions["help"] = ""; continue; }
        // Only a dash and one letter is looked up, so grouped forms such as "-ab" end up at
        // spec.Short.end() and are refused as unknown.
        const auto shortForm = a.size() == 2 ? spec.Short.find(a[1]) : spec.Short.end();
        if (shortForm == spec.Short.end()) throw UsageError{"unknown option " + a};
        Add(spec, shortForm->second, a, argv, i, std::nullopt);
        continue;
      }
      FPositional.push_back(a);
      continue;
    }
    if (a == "--") {
      onlyPositional = true;
      continue;
    }
    // The value starts after the first '=': "--out=a=b" gives the name "out" and the attached
    // value "a=b".
    std::string name = a.substr(2);
    const size_t eq = name.find('=');
    if (eq != std::string::npos) name = name.substr(0, eq);
    Add(spec, name, "--" + name, argv, i,
        eq == std::string::npos ? std::nullopt : std::optional<std::string>(a.substr(2 + eq + 1)));
  }
}

// A flag stores an empty value. A valued option takes its attached text or else the next argument,
// even one that starts with a dash. FOptions keeps the last value, FAllValues keeps every value
// and FOrdered keeps the order across all names.
void Args::Add(const OptionSpec& spec, const std::string& name, const std::string& given,
               const std::vector<std::string>& argv, size_t& i, std::optional<std::string> attached) {
  const bool flag = Listed(spec.Flags, name);
  if (!flag && !Listed(spec.Valued, name)) throw UsageError{"unknown option " + given};
  std::string value;
  if (attached) {
    if (flag) throw UsageError{"option " + given + " takes no value"};
    value = *attached;
  } else if (!flag) {
    if (i + 1 >= argv.size()) throw UsageError{"option " + given + " needs a value"};
    value = argv[++i];
  }
  // The message names the long form even when the short form was given.
  if (FOptions.count(name) && !Listed(spec.Repeatable, name))
    throw UsageError{"option --" + name + " is given more than once"};
  FOptions[name] = value;
  FAllValues[name].push_back(value);
  FOrdered.emplace_back(name, value);
}

// Returns an empty vector for an option never given.
std::vector<std::string> Args::GetAll(const std::string& name) const {
  auto it = FAllValues.find(name);
  return it == FAllValues.end() ? std::vector<std::string>() : it->second;
}

std::optional<std::string> Args::Get(const std::string& name) const {
  auto it = FOptions.find(name);
  if (it == FOptions.end()) return std::nullopt;
  return it->second;
}

// With maxPositional 1 and the positionals "a b c", the error names "b", the first one too many.
void Args::Check(size_t minPositional, size_t maxPositional) const {
  if (FPositional.size() < minPositional) throw UsageError{"missing file name"};
  if (FPositional.size() > maxPositional) throw UsageError{"unexpected argument " + FPositional[maxPositional]};
}

namespace {

// The first line of a password file (or of standard input), read no further than a password
// can be long: a file with no line end (/dev/zero, an endless pipe) is not read to its end.
std::string ReadFirstLine(const std::string& path) {
  std::ifstream file;
  if (path != "-") {
    struct stat info;
    // A directory is refused with EISDIR here rather than relying on what opening or reading it
    // would report.
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
      throw FileError{path, WithReason("cannot read the password file", EISDIR)};
    file.open(path, std::ios::binary);
    if (!file) throw FileError{path, WithReason("cannot read the password file", errno)};
  }
  std::istream& in = path == "-" ? std::cin : file;
  std::string line;
  line.reserve(kMaxPasswordBytes + 1);  // never moved while it grows, so no copy is left unwiped
  // Reading stops one byte past the limit, so Bounded later sees a line that is too long and
  // refuses it instead of cutting it short.
  for (int c; line.size() <= kMaxPasswordBytes && (c = in.get()) != EOF && c != '\n' && c != '\r';)
    line.push_back(static_cast<char>(c));
  return line;
}

// The terminal's settings while a prompt has echo off, for the signal handler to put back.
termios gSavedTerminal{};
// Kept as volatile sig_atomic_t because OnInterrupt reads it from a signal handler.
volatile sig_atomic_t gTerminalChanged = 0;

// Puts the terminal back however the prompt is left (a line, end of input, an exception).
class TEchoOff {
 public:
  // When standard input is not a terminal, tcgetattr fails and nothing is changed. The flag is set
  // before tcsetattr, so an interrupt between the two still restores the terminal, and it is
  // cleared again if tcsetattr fails.
  TEchoOff() {
    if (tcgetattr(STDIN_FILENO, &gSavedTerminal) != 0) return;
    termios quiet = gSavedTerminal;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    gTerminalChanged = 1;
    if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) != 0) gTerminalChanged = 0;
  }
  ~TEchoOff() {
    if (!gTerminalChanged) return;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &gSavedTerminal);
    gTerminalChanged = 0;
  }
};

// The prompt goes to standard error so standard output stays free for data. The newline is written
// because the typed Enter was not echoed.
std::string PromptWithoutEcho(const std::string& prompt) {
  std::cerr << prompt << std::flush;
  std::string line;
  bool typed;
  {
    TEchoOff quiet;
    // The block ends here so that echo is back before anything else is printed.
    typed = static_cast<bool>(std::getline(std::cin, line));
  }
  std::cerr << "\n";
  if (!typed) throw UsageError{"no password was typed (end of input at the prompt)"};
  return line;
}

// Exits with 128 plus the signal number, so SIGINT (2) gives 130. _exit runs no atexit handlers
// and flushes no streams.
void OnInterrupt(int signal) {
  if (gTerminalChanged) tcsetattr(STDIN_FILENO, TCSANOW, &gSavedTerminal);
  platform::RemoveTempFilesNow();
  _exit(128 + signal);
}

// A password file holds the password on its first line; the line end is not part of it.
std::string FirstLine(const std::string& text) {
  // Text with no line end is returned whole; "abc\r\n" gives "abc".
  size_t end = text.find_first_of("\r\n");
  return end == std::string::npos ? text : text.substr(0, end);
}

}  // namespace

// Input counts as interactive only when standard input is a terminal.
PasswordSource SystemPasswordSource() {
  return PasswordSource{ReadFirstLine, [] { return isatty(STDIN_FILENO) == 1; }, PromptWithoutEcho};
}

// Refuses a password longer than kMaxPasswordBytes.
std::string Bounded(std::string utf8) {
  // A password of exactly kMaxPasswordBytes is accepted.
  if (utf8.size() > kMaxPasswordBytes)
    throw UsageError{"the password is longer than " + std::to_string(kMaxPasswordBytes) + " bytes"};
  return utf8;
}

// At most one of name, name-file and name-env may be given, and they are tried in that order. Only
// when none is given does it prompt, and even then not for TAsk::Never or a non-interactive input,
// which yield nullopt.
std::optional<std::string> ReadPassword(const Args& args, const std::string& name, const std::string& prompt,
                                        const PasswordSource& source, TAsk ask) {
  std::vector<std::string> given;
  for (const std::string& form : {name, name + "-file", name + "-env"})
    if (args.Has(form)) given.push_back("--" + form);
  if (given.size() > 1) throw UsageError{"give either " + given[0] + " or " + given[1] + ", not both"};
  if (auto direct = args.Get(name)) return Bounded(*direct);
  if (auto file = args.Get(name + "-file")) {
    // What is read on the way to the password is as secret as the password.
    std::string read = source.ReadFile(*file);
    const TWipeOnExit wipeRead(read);
    std::string line = FirstLine(read);
    const TWipeOnExit wipeLine(line);
    // Bounded takes its argument by value, so the returned string is a copy made before wipeLine
    // and wipeRead run.
    return Bounded(line);
  }
  if (auto variable = args.Get(name + "-env")) {
    std::optional<std::string> value;
    // A caller's Environment hook takes the place of the process environment. A variable that is
    // set but empty gives an empty password, not an error.
    if (source.Environment) {
      value = source.Environment(*variable);
    } else if (const char* set = std::getenv(variable->c_str())) {
      value = set;
    }
    if (!value) throw UsageError{"--" + name + "-env: the environment variable " + *variable + " is not set"};
    return Bounded(*value);
  }
  if (ask == TAsk::Never || !source.IsInteractive()) return std::nullopt;
  std::string typed = Bounded(source.Prompt(prompt));
  if (ask == TAsk::Twice && source.Prompt("Again, to confirm: ") != typed)
    throw UsageError{"the two passwords typed for --" + name + " differ; nothing was written"};
  return typed;
}

// Given the input "-" and "--password-file -", this throws and names both. An option that is not
// given compares unequal to "-".
void CheckOneStandardInputReader(const Args& args, const std::vector<std::string>& options, bool inputIsStdin) {
  std::vector<std::string> readers;
  if (inputIsStdin) readers.push_back("the input file '-'");
  for (const std::string& option : options)
    if (args.Get(option) == "-") readers.push_back("--" + option + " -");
  if (readers.size() > 1)
    throw UsageError{"only one thing can read standard input: " + readers[0] + " and " + readers[1]};
}

// The mask blocks the other two signals while the handler runs. SIGPIPE is ignored so that writing
// to a closed pipe fails with EPIPE instead of ending the process, which lets FinishStandardOutput
// report it.
void InstallInterruptCleanup() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, signal);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

// Overwrites password values in argv with zero bytes in place, for the short forms and for the
// long forms, with or without '='. Scanning stops at "--", and names not in the list, such as
// password-file, are left alone.
void HidePasswordArguments(int argc, char** argv) {
  static const std::string_view kPasswordOptions[] = {"password", "user-password", "owner-password", "key-password"};
  static const std::string_view kShortPasswordOptions[] = {"-p", "-u", "-o"};
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") break;
    if (std::find(std::begin(kShortPasswordOptions), std::end(kShortPasswordOptions), arg) !=
        std::end(kShortPasswordOptions)) {
      if (i + 1 < argc) ++i, std::memset(argv[i], 0, std::strlen(argv[i]));
      continue;
    }
    if (arg.size() < 3 || arg.substr(0, 2) != "--") continue;
    const size_t eq = arg.find('=');
    const std::string_view name = arg.substr(2, eq == std::string_view::npos ? std::string_view::npos : eq - 2);
    if (std::find(std::begin(kPasswordOptions), std::end(kPasswordOptions), name) == std::end(kPasswordOptions))
      continue;
    // For "--password=abc", '=' is at index 10, so the three bytes from index 11 are cleared.
    if (eq != std::string_view::npos) std::memset(argv[i] + eq + 1, 0, arg.size() - eq - 1);
    else if (i + 1 < argc) ++i, std::memset(argv[i], 0, std::strlen(argv[i]));
  }
}

// A failure is reported only when the stream is in a bad state and the status so far is success;
// otherwise the status passes through unchanged. The zero-timeout poll tells a closed reader
// (kExitBrokenPipe) apart from other write errors (kExitIo).
int FinishStandardOutput(int status, std::ostream& err) {
  std::cout.flush();
  if (std::cout || status != kExitOk) return status;
  // A pipe whose reader has gone shows an error condition on its writing end.
  pollfd output{STDOUT_FILENO, POLLOUT, 0};
  const bool broken = ::poll(&output, 1, 0) == 1 && (output.revents & POLLERR);
  err << "parvex-cli: (standard output): " << WithReason("cannot write", broken ? EPIPE : EIO)
      << (broken ? " (its reader closed it)" : "") << "\n";
  return broken ? kExitBrokenPipe : kExitIo;
}

// Items are split on commas and whitespace, compared without regard to case, and applied from left
// to right, so "print,none,copy" grants only Copy. A list with no items, such as ",,", is refused.
Rights ParseRights(const std::string& list) {
  Rights r;
  std::string spaced = list;
  std::replace(spaced.begin(), spaced.end(), ',', ' ');
  std::istringstream ss(spaced);
  std::string given;
  bool any = false;
  while (ss >> given) {
    any = true;
    std::string item;
    for (const char c : given) item += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (item == "all" || item == "allfeatures") {
      r = Rights{true, true, true, true, true, true, true, true};
    } else if (item == "none") {
      r = Rights{};
    } else if (item == "print" || item == "printing") {
      // Printing grants both print rights; print-low grants Print without PrintHighQuality.
      r.Print = r.PrintHighQuality = true;
    } else if (item == "print-low" || item == "degradedprinting") {
      r.Print = true;
    } else if (item == "modify" || item == "modify-other" || item == "modifycontents") {
      r.Modify = true;
    } else if (item == "copy" || item == "copycontents") {
      r.Copy = true;
    } else if (item == "annotate" || item == "modifyannotations") {
      r.Annotate = true;
    } else if (item == "fill-forms" || item == "fillin") {
      r.FillForms = true;
    } else if (item == "accessibility" || item == "screenreaders") {
      r.Accessibility = true;
    } else if (item == "assemble" || item == "assembly") {
      r.Assemble = true;
    } else {
      throw UsageError{"unknown right '" + given +
                       "' (use all, none, or print, print-low, modify, modify-other, copy, annotate, fill-forms, "
                       "accessibility, assemble)"};
    }
  }
  if (!any) throw UsageError{"--allow needs a list of rights (or all / none)"};
  return r;
}

// Each right that cannot be kept apart from its partner is listed; Copy without Accessibility
// gives "accessibility (granted with copy)".
std::vector<std::string> RightsLostAt40Bits(const Rights& r) {
  // Revision 2 has four rights: high-quality printing goes with printing, filling forms with
  // annotating, accessibility with copying, and assembly with modifying.
  std::vector<std::string> lost;
  if (r.Print && !r.PrintHighQuality) lost.push_back("print-low (printing is at full quality)");
  if (r.FillForms != r.Annotate) lost.push_back(std::string("fill-forms (") + (r.Annotate ? "granted" : "denied") + " with annotate)");
  if (r.Accessibility != r.Copy) lost.push_back(std::string("accessibility (") + (r.Copy ? "granted" : "denied") + " with copy)");
  if (r.Assemble != r.Modify) lost.push_back(std::string("assemble (") + (r.Modify ? "granted" : "denied") + " with modify)");
  return lost;
}

// True unless all eight rights are granted, so a default Rights{} is restricted.
bool Restricted(const Rights& r) {
  return !(r.Print && r.PrintHighQuality && r.Modify && r.Copy && r.Annotate && r.FillForms && r.Accessibility &&
           r.Assemble);
}

bool StderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }

namespace {

// The width of the terminal standard error is; 80 when it does not say.
int TerminalColumns() {
  winsize size{};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

}  // namespace

// A columns value of 0 or less means the terminal width is read at the first draw.
ProgressBar::ProgressBar(bool enabled, std::string label, int columns)
    : FEnabled(enabled), FLabel(std::move(label)), FColumns(columns) {}

ProgressBar::~ProgressBar() { Finish(); }

// With 80 columns and a 10-character label, room is 74 and the bar is min(40, 61) = 40, so 50%
// fills 20 cells. At 25 columns the bar would be 6, under 10, so only the label and percentage are
// drawn. Repeating the previous percentage draws nothing.
void ProgressBar::Update(int32_t percent) {
  if (!FEnabled || percent == FLast) return;
  if (percent < 0) percent = 0;
  if (percent > 100) percent = 100;
  FLast = percent;
  if (FColumns <= 0) FColumns = TerminalColumns();
  // "label [####    ] 100%" in one column less than the terminal has, so the cursor never
  // wraps; the bar goes first, then the label, when the terminal is narrower still.
  constexpr int kMaxBar = 40;
  const int room = FColumns - 1 - 5;  // " 100%"
  const int label = static_cast<int>(FLabel.size());
  const int bar = std::min(kMaxBar, room - label - 3);
  std::string line = "\r";
  if (bar >= 10) {
    const int filled = percent * bar / 100;
    line += FLabel + " [" + std::string(static_cast<size_t>(filled), '#') + std::string(static_cast<size_t>(bar - filled), ' ') + "]";
  } else if (label <= room) {
    line += FLabel;
  }
  char number[8];
  // The space goes before the number only when a bar or label precedes it, since line always holds
  // the leading '\r'.
  std::snprintf(number, sizeof number, "%s%3d%%", line.size() > 1 ? " " : "", percent);
  line += number;
  // The drawn width, without the '\r', so that Finish blanks exactly that many characters.
  FWidth = static_cast<int>(line.size()) - 1;
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  FDrawn = true;
}

// A new label resets FLast so the line is redrawn even at an unchanged percentage.
void ProgressBar::Update(int32_t percent, const std::string& label) {
  if (!FEnabled || label == FLabel) return Update(percent);
  FLabel = label;
  FLast = -1;
  Update(percent);
}

// Overwrites the line with spaces and returns the cursor to its start. Clearing FDrawn makes later
// calls, including the destructor's, do nothing.
void ProgressBar::Finish() {
  if (FDrawn) {
    std::fprintf(stderr, "\r%*s\r", FWidth, "");
    std::fflush(stderr);
    FDrawn = false;
  }
}

// Falls back to a generic text when the facade has no message for the code.
std::string ResultCodeText(int32_t code) {
  const std::string message = TNorvex::CodeMessage(code);
  return message.empty() ? "the operation failed" : message;
}

// Groups result codes into exit statuses for password, damage, input/output, state and usage
// failures; any code not listed gives kExitOther.
int ExitStatusForCode(int32_t code) {
  switch (code) {
    case TNorvex::kCodeNone: return kExitOk;
    case TNorvex::kCodeWrongPassword:
    case TNorvex::kCodeKeyUnreadable:
    case TNorvex::kCodeNotRecipient: return kExitPassword;
    case TNorvex::kCodeDamaged:
    case TNorvex::kCodeKeyDamaged:
    case TNorvex::kCodeCopyUnsound: return kExitDamaged;
    case TNorvex::kCodeInputUnopened:
    case TNorvex::kCodeOutputUnreplaced:
    case TNorvex::kCodeWriteFailed:
    case TNorvex::kCodeSourceChanged: return kExitIo;
    case TNorvex::kCodeNotStandard:
    case TNorvex::kCodeNotCertificate:
    case TNorvex::kCodeProtectionLocked:
    case TNorvex::kCodeAlreadyEncrypted: return kExitState;
    case TNorvex::kCodeBadStrength:
    case TNorvex::kCodeBadPermissions: return kExitUsage;
    default: return kExitOther;
  }
}

}  // namespace cli
