#pragma once
// The domain error an action throws; a test failure when it throws none.
#include <functional>

#include <gtest/gtest.h>

#include "platform/domain_error.hpp"

namespace zyl::test {

inline platform::DomainError domainErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const platform::DomainFailure& failure) {
    return failure.error();
  }
  ADD_FAILURE() << "no error";
  return {};
}

}  // namespace zyl::test
