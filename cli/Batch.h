#pragma once
// `parvex-cli batch JOBS`: many jobs of the other commands, read as JSON Lines and run on
// several threads, each through the same code as its own command, with one JSON report line
// per job in the order of the jobs.
#include <iosfwd>
#include <string>

#include "CliSupport.h"

namespace cli {

int RunBatch(const Args& args, std::ostream& out, std::ostream& err, const PasswordSource& passwords,
             std::istream& stdIn);

// One job given as the text of its line (JSON, without the line's end), run as `batch` runs
// it: returns its report line (without the line's end), "malformed" for a line that is not a
// job. For programs that place jobs elsewhere (the Python module's Dask runner).
std::string RunBatchJob(size_t lineNumber, const std::string& text, const PasswordSource& passwords);

}  // namespace cli
