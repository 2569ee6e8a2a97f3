#include <iostream>

#include "Commands.h"

int main(int argc, char** argv) {
  cli::InstallInterruptCleanup();
  std::vector<std::string> args(argv + 1, argv + argc);
  return cli::RunCli(args, std::cout, std::cerr, cli::SystemPasswordSource());
}
