#include "smart-bridge/interface/callback_gate.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;
using zyl::internet::CallbackGate;

TEST(CallbackGate, CloseWaitsForACallbackAnotherThreadIsInside) {
  CallbackGate gate;
  std::promise<void> entered;
  std::atomic<bool> finished{false};
  std::jthread callback([&] {
    const CallbackGate::Pass pass(gate);
    ASSERT_TRUE(pass.admitted());
    entered.set_value();
    std::this_thread::sleep_for(100ms);  // still using the context
    finished = true;
  });
  entered.get_future().wait();
  gate.close();
  EXPECT_TRUE(finished);
  EXPECT_FALSE(CallbackGate::Pass(gate).admitted());
}

TEST(CallbackGate, ACallbackMayCloseItsOwnGate) {
  CallbackGate gate;
  {
    const CallbackGate::Pass outer(gate);
    const CallbackGate::Pass inner(gate);
    ASSERT_TRUE(inner.admitted());
    gate.close();
    EXPECT_FALSE(CallbackGate::Pass(gate).admitted());
  }
  // Another thread's later call is refused as well.
  EXPECT_FALSE(std::async(std::launch::async, [&] { return CallbackGate::Pass(gate).admitted(); }).get());
}

}  // namespace
