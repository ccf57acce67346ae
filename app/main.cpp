#include <iostream>
#include <string>
#include <vector>

#include "app/command_line.hpp"
#include "app/engine_worker_mode.hpp"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  // The engine worker comes before anything else the arguments ask.
  if (zyl::app::requestsEngineWorker(arguments)) zyl::app::runEngineWorker();
  std::string out;
  std::string err;
  const int status = zyl::app::run(arguments, out, err);
  std::cout << out << std::flush;
  std::cerr << err << std::flush;
  return status;
}
