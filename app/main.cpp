#include <iostream>
#include <string>
#include <vector>

#include "app/command_line.hpp"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  std::string out;
  std::string err;
  const int status = zyl::app::run(arguments, out, err);
  std::cout << out << std::flush;
  std::cerr << err << std::flush;
  return status;
}
