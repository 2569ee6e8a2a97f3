#pragma once
// The tool's documentation as one table: its commands, each command's options with what they
// do and how a shell completes their values, the exit statuses and examples. The option
// scanner, `--help`, the manual page and the bash completion are all made from it, so none of
// them can name an option the others lack.
#include <string>
#include <vector>

#include "CliSupport.h"

namespace cli {

// How a shell completes an option's value.
enum class TValueKind {
  Text,      // anything: nothing is offered
  File,      // any file name
  Pdf,       // a PDF file name
  Word,      // one of Words
  WordList,  // a comma-separated list of Words
};

struct OptionDoc {
  std::string Name;   // without the leading "--"
  std::string Value;  // the value's name in the help ("PW"); empty for a flag
  std::string Text;   // what it does
  TValueKind Kind = TValueKind::Text;
  std::string Words{};  // Word, WordList: the values, space-separated
  bool Repeatable = false;
};

struct CommandDoc {
  std::string Name;
  std::string Arguments;                // "IN OUT"
  std::string Summary;                  // its line in the list of commands
  std::vector<std::string> Paragraphs;  // what it does
  std::vector<OptionDoc> Options;       // --help is taken by every command besides these
};

// The commands, in the order the help lists them.
const std::vector<CommandDoc>& CommandDocs();
// The command of that name; null when there is none.
const CommandDoc* FindCommandDoc(const std::string& name);
// The options the scanner accepts for a command: its table's and --help.
OptionSpec OptionSpecOf(const CommandDoc& command);

// The text of `parvex-cli --help` and of `parvex-cli COMMAND --help`.
std::string ProgramHelp();
std::string CommandHelp(const CommandDoc& command);
// The manual page (man(7) markup) and the bash completion script, as `--generate` prints them.
std::string ManualPage();
std::string BashCompletion();

}  // namespace cli
