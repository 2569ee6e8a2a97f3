#pragma once
// Runs the tool in this process, as its main would, with passwords read from files only (no
// terminal): its status and what it wrote to standard output and standard error.
#include <sstream>
#include <string>
#include <vector>

#include "Commands.h"
#include "TestSupport.h"

namespace clitest {

struct Result {
  int Status;
  std::string Out, Err;
};

inline Result Cli(const std::vector<std::string>& args) {
  cli::PasswordSource source{[](const std::string& path) { return testsupport::ReadFile(path); },
                             [] { return false; }, [](const std::string&) { return std::string(); }};
  std::ostringstream out, err;
  const int status = cli::RunCli(args, out, err, source);
  return {status, out.str(), err.str()};
}

}  // namespace clitest
