// A test against `zyl-test-host-peer` (the path in ZYL_TEST_HOST_PEER, which
// the test target defines), run inside a network namespace of the test's
// own and driven from the test's main queue.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/json.hpp"
#include "platform/main_queue.hpp"
#include "stream-core/discovery/tests/discovery_test_support.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/host_peer/host_peer_events.hpp"
#include "tests/support/network_namespace.hpp"

namespace zyl::test {

class HostPeerTest : public ::testing::Test {
 protected:
  // Starts the peer with `arguments` in the test process's namespace (but
  // see `ownNamespace`), keeps its "ready" event in `ready`, runs `body` there,
  // then `release` (to let go of what the body made while the peer still
  // runs), then tells the peer to quit and checks that it did. Skips where
  // namespaces are not available.
  void withHostPeer(const std::vector<std::string>& arguments, const std::function<void()>& body,
                    const std::function<void()>& release = {}) {
    withHostPeer([&] { return arguments; }, body, release);
  }
  // The same with the arguments made inside the namespace, for peers of the
  // host that the test starts there first.
  void withHostPeer(const std::function<std::vector<std::string>()>& arguments, const std::function<void()>& body,
                    const std::function<void()>& release = {}) {
    const auto run = [&] {
      platform::TestMainQueue mainQueue;
      queue = &mainQueue;
      ChildProcess child(ZYL_TEST_HOST_PEER, arguments(), {}, true);
      host = &child;
      ready = awaitEvent("ready");
      if (ready.empty()) {
        ADD_FAILURE() << "the host peer never came up";
      } else {
        body();
        if (release) release();
      }
      child.write("quit\n");
      EXPECT_TRUE(awaitEvent("quit").contains("event"));
      EXPECT_EQ(child.wait(std::chrono::seconds(10)), 0);
      host = nullptr;
      queue = nullptr;
    };
    if (!ownNamespace) return run();
    if (!NetworkNamespace::available()) GTEST_SKIP() << "network namespaces need root and iproute2";
    core::test::runInNamespace(processNamespace().name(), run);
  }

  // One namespace for every test of the process: the process's shared
  // threads (its I/O runtime, its task pool) start inside the first test
  // that needs them, and their sockets must reach the hosts of every later
  // test too.
  static const NetworkNamespace& processNamespace() {
    static const NetworkNamespace shared;
    return shared;
  }

  bool pump(const std::function<bool()>& done, std::chrono::milliseconds within = std::chrono::seconds(30)) {
    return pumpUntil(*queue, done, within);
  }

  // The peer's next event named `name` (empty when none came in 30 s); every
  // event read is kept in `events`.
  platform::Json awaitEvent(const std::string& name) { return awaitHostEvent(*host, queue, name, &events); }

  // False where the whole process already runs in a private network of
  // its own (its test command made one): the peer then starts there.
  bool ownNamespace = true;
  platform::TestMainQueue* queue = nullptr;
  ChildProcess* host = nullptr;
  platform::Json ready;
  std::vector<platform::Json> events;
};

}  // namespace zyl::test
