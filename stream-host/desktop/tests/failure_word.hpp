#pragma once
// The word of what a step throws, for the tests of the extension channel
// and the input channel.
#include <exception>
#include <string>

namespace zyl::test {

// what() of the exception `step` throws; "" when it returns.
template <typename Step>
std::string failureWord(Step&& step) {
  try {
    step();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "";
}

}  // namespace zyl::test
