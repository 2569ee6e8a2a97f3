#pragma once
// Pieces of the command-line tool that do not touch PDF: argument scanning, password
// sources, the progress bar, and the mapping of library result codes to messages and
// exit statuses.
#include <cstdint>
#include <iosfwd>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "pdf/facade/uNorvex.h"

namespace cli {

// Exit statuses, one per kind of failure.
enum ExitStatus : int {
  kExitOk = 0,
  kExitOther = 1,         // a failure of no other kind
  kExitUsage = 2,         // bad command line
  kExitPassword = 3,      // the password was not accepted
  kExitDamaged = 4,       // not a PDF, or damaged beyond reading
  kExitIo = 5,            // a file could not be opened, replaced or written
  kExitState = 6,         // the file is in the wrong state (already encrypted, not encrypted)
  kExitBrokenPipe = 141,  // standard output was closed by its reader (128 + SIGPIPE, as a shell shows it)
};

// Thrown for command-line mistakes; main prints the text with the usage hint.
struct UsageError {
  std::string Text;
};

// Thrown when a file named on the command line cannot be used: the message names the file
// and says why (with the system's reason where there is one).
struct FileError {
  std::string File;
  std::string Reason;
  int Status = kExitIo;
};

// "what: the system's reason for errorNumber" ("cannot open the file: Permission denied").
std::string WithReason(const std::string& what, int errorNumber);

// The options a command takes.
struct OptionSpec {
  std::vector<std::string> Valued;      // take a value: --name value or --name=value
  std::vector<std::string> Flags;       // take none
  std::vector<std::string> Repeatable;  // of the valued ones, those that may be given more than once
  std::map<char, std::string> Short;    // one-letter forms ("-p PW" for --password PW)
};

// A scanned command line: positional arguments and options. Unknown options, a missing value
// and an option given twice (unless repeatable) are usage errors.
class Args {
 public:
  Args(const std::vector<std::string>& argv, const OptionSpec& spec);
  const std::vector<std::string>& Positional() const { return FPositional; }
  bool Has(const std::string& name) const { return FOptions.count(name) > 0; }
  std::optional<std::string> Get(const std::string& name) const;
  // Every value of a repeatable option, in order.
  std::vector<std::string> GetAll(const std::string& name) const;
  // Every option with its value, in the order given.
  const std::vector<std::pair<std::string, std::string>>& Ordered() const { return FOrdered; }
  // Refuses a positional count outside min..max.
  void Check(size_t minPositional, size_t maxPositional) const;

 private:
  // Takes option `name` (spelled `given` on the line) and its value: `attached` after '=', or
  // the next argument.
  void Add(const OptionSpec& spec, const std::string& name, const std::string& given,
           const std::vector<std::string>& argv, size_t& i, std::optional<std::string> attached);
  std::vector<std::string> FPositional;
  std::map<std::string, std::string> FOptions;
  std::map<std::string, std::vector<std::string>> FAllValues;
  std::vector<std::pair<std::string, std::string>> FOrdered;
};

// Where the tool reads passwords from; replaced in tests.
struct PasswordSource {
  std::function<std::string(const std::string& path)> ReadFile;  // "-" is standard input
  std::function<bool()> IsInteractive;                            // standard input is a terminal
  std::function<std::string(const std::string& prompt)> Prompt;   // asks without echo
  // An environment variable; none when it is not set. Unset: the process's environment.
  std::function<std::optional<std::string>(const std::string& name)> Environment = nullptr;
};
PasswordSource SystemPasswordSource();

// Passwords longer than this are refused (and password files are read no further).
constexpr size_t kMaxPasswordBytes = 1024;

// How ReadPassword treats a password given by neither option.
enum class TAsk {
  Never,    // none is given
  Once,     // an interactive terminal is asked once
  Twice,    // a new password: asked twice, and the two must agree
};

// The password named by --<name>, --<name>-file or --<name>-env (the environment variable of
// that name), as typed (UTF-8; passwordtext turns it into the bytes a file hashes); giving more
// than one is a usage error, and so is a variable that is not set. When none is given, a
// terminal is asked as `ask` says; none when it is not asked. Throws UsageError for a password
// longer than kMaxPasswordBytes.
std::optional<std::string> ReadPassword(const Args& args, const std::string& name, const std::string& prompt,
                                        const PasswordSource& source, TAsk ask = TAsk::Once);

// Refuses a command line on which more than one thing would read standard input: the listed
// options whose value is "-", and the input file when it is "-".
void CheckOneStandardInputReader(const Args& args, const std::vector<std::string>& options, bool inputIsStdin);

// Removes the temporary files and restores the terminal when SIGINT, SIGTERM or SIGHUP
// arrives, then exits with 128 + the signal's number. SIGPIPE is ignored: a write to a closed
// pipe fails (EPIPE) and is reported like any failed write, with everything made removed.
void InstallInterruptCleanup();

// Blanks the values of the password options (--password PW, --user-password=PW, ...) in the
// program's own argument list, which other users can read while it runs (ps, /proc); the
// caller has copied the arguments first.
void HidePasswordArguments(int argc, char** argv);

// The status to exit with once a command ran: when standard output could not be written (its
// reader went away, say) and the command did not fail otherwise, that failure is reported.
int FinishStandardOutput(int status, std::ostream& err);

// The rights of a list of right names separated by commas or white space ("all", "none",
// print, print-low, modify (also modify-other), copy, annotate, fill-forms, accessibility,
// assemble, and the names pdftk users type: Printing, DegradedPrinting, ModifyContents,
// Assembly, CopyContents, ScreenReaders, ModifyAnnotations, FillIn, AllFeatures), in any case.
// "print" is printing at full quality, "print-low" printing in low quality only. Throws
// UsageError.
using Rights = TNorvex::TRights;
Rights ParseRights(const std::string& list);
// The rights 40-bit RC4 cannot hold apart from others, as the names of the asked rights that
// it would change; empty when it holds them all.
std::vector<std::string> RightsLostAt40Bits(const Rights& rights);
// Whether any right is withheld.
bool Restricted(const Rights& rights);

// A progress bar on standard error, drawn only when enabled and no wider than the terminal
// (`columns`; 0 asks the terminal); Update takes 0..100.
class ProgressBar {
 public:
  ProgressBar(bool enabled, std::string label, int columns = 0);
  ~ProgressBar();
  void Update(int32_t percent);
  // Draws the bar under a new label (a count that changes more often than the percentage).
  void Update(int32_t percent, const std::string& label);
  void Finish();

 private:
  bool FEnabled;
  bool FDrawn = false;
  int32_t FLast = -1;
  std::string FLabel;
  int FColumns;
  int FWidth = 0;  // of the line drawn
};
// True when standard error is a terminal.
bool StderrIsTerminal();

// Plain-words meaning of a file operation's result code, and the exit status for it.
std::string ResultCodeText(int32_t code);
int ExitStatusForCode(int32_t code);

}  // namespace cli
