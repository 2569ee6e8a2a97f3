#pragma once
// `parvex-cli batch JOBS`: many jobs of the other commands, read as JSON Lines and run on
// several threads, each through the same code as its own command, with one JSON report line
// per job in the order of the jobs.
#include <iosfwd>

#include "CliSupport.h"

namespace cli {

int RunBatch(const Args& args, std::ostream& out, std::ostream& err, const PasswordSource& passwords,
             std::istream& stdIn);

}  // namespace cli
