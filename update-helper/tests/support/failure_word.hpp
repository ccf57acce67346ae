#pragma once
// The error word a call of the helper fails with, or "" when it succeeds.
#include <string>

#include "update-helper/failure.hpp"

namespace zyl::updates::test {

template <typename Call>
std::string failureOf(Call&& call) {
  try {
    call();
  } catch (const Failure& failure) {
    return failure.word();
  }
  return "";
}

}  // namespace zyl::updates::test
