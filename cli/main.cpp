/*
 * The tool's entry point: it copies the arguments, runs the command through RunCli on the standard
 * streams, and returns the status that FinishStandardOutput gives back.
 */
#include <iostream>

#include "CliSupport.h"
#include "Commands.h"
#include "pdf/platform/uPlatform.h"

int main(int argc, char** argv) {
  // Passwords and decrypted bytes pass through this process's memory.
  platform::DisableCoreDumps();
  cli::InstallInterruptCleanup();
  std::vector<std::string> args(argv + 1, argv + argc);
  cli::HidePasswordArguments(argc, argv);
  const int status = cli::RunCli(args, std::cout, std::cerr, cli::SystemPasswordSource());
  return cli::FinishStandardOutput(status, std::cerr);
}
