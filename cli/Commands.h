#pragma once
// The commands of parvex-cli, runnable in-process so tests can drive them.
#include <iosfwd>
#include <string>
#include <vector>

#include "CliSupport.h"

namespace cli {

// Runs one command line (without the program name). Messages go to out and err; the
// return value is the process exit status. A file named "-" is read from `in` (standard input
// when none is given) and written to out.
int RunCli(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err,
           const PasswordSource& passwords, std::istream* in = nullptr);

// What the last failed command run on this thread said (the file and the reason, or the usage
// mistake), without the program's name; empty when it failed in no words of its own.
std::string LastFailureMessage();

}  // namespace cli
