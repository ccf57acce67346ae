#pragma once
// The value of an account command, waited for on the calling thread (30 s
// at most).
#include <chrono>
#include <exception>
#include <future>
#include <stdexcept>
#include <utility>

#include "platform/json.hpp"
#include "smart-client/account/smart_account.hpp"

namespace zyl::smart::test {

inline platform::Json accountValue(ZYLSmartAccount& account, const platform::Json& command) {
  std::promise<platform::Json> promise;
  auto future = promise.get_future();
  account.perform(command, [&promise](std::exception_ptr failure, platform::Json value) {
    if (failure)
      promise.set_exception(failure);
    else
      promise.set_value(std::move(value));
  });
  if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
    throw std::runtime_error("account never answered");
  return future.get();
}

}  // namespace zyl::smart::test
