// zyl-update-helper: one update operation per run, started by the
// application (see update-helper/program/execute.hpp).
#include <exception>
#include <string>
#include <vector>

#include "update-helper/program/execute.hpp"

int main(int argc, char** argv) {
  try {
    return zyl::updates::execute(std::vector<std::string>(argv, argv + argc));
  } catch (const std::exception& error) {
    // An error word, or the file system's own message.
    return zyl::updates::failed(error.what());
  }
}
