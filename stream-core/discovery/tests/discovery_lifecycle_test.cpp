#include "stream-core/discovery/discovery_lifecycle.hpp"

#include <gtest/gtest.h>

#include <deque>

namespace zyl::core {
namespace {

using Address = std::optional<std::string>;

// Stands in for the network monitor: the test fires path updates itself.
struct FakeMonitors {
  struct Monitor : ZYLNetworkPathMonitor {
    explicit Monitor(FakeMonitors& owner) : owner(owner) {}
    ~Monitor() override { ++owner.cancelled; }
    FakeMonitors& owner;
  };

  ZYLLocalDiscoveryLifecycle::MonitorFactory factory() {
    return [this](ZYLNetworkPathMonitor::Handler handler) {
      ++started;
      handlers.push_back(std::move(handler));
      return std::make_unique<Monitor>(*this);
    };
  }
  // A path update from the monitor started `index`-th (the latest by default).
  void update(std::size_t index = SIZE_MAX) { handlers.at(index == SIZE_MAX ? handlers.size() - 1 : index)(); }

  int started = 0;
  int cancelled = 0;
  std::vector<ZYLNetworkPathMonitor::Handler> handlers;
};

// The "main thread": tasks wait until the test runs them.
struct ManualExecutor {
  ZYLLocalDiscoveryLifecycle::Executor executor() {
    return [this](std::function<void()> task) { tasks.push_back(std::move(task)); };
  }
  void runAll() {
    while (!tasks.empty()) {
      auto task = std::move(tasks.front());
      tasks.pop_front();
      task();
    }
  }
  std::deque<std::function<void()>> tasks;
};

class DiscoveryLifecycle : public ::testing::Test {
 protected:
  // Each read returns the next scripted address; the last one repeats.
  std::shared_ptr<ZYLLocalDiscoveryLifecycle> make(std::vector<Address> addresses) {
    script = std::move(addresses);
    return ZYLLocalDiscoveryLifecycle::create(
        [this] {
          const Address next = script.at(std::min(reads, script.size() - 1));
          ++reads;
          return next;
        },
        [this] { ++changes; }, main.executor(), monitors.factory());
  }

  std::vector<Address> script;
  std::size_t reads = 0;
  int changes = 0;
  FakeMonitors monitors;
  ManualExecutor main;
};

TEST_F(DiscoveryLifecycle, ReportsOnlyANewPresentAddress) {
  struct Case {
    const char* what;
    std::vector<Address> addresses;  // read at start, then once per path update
    int changes;
  };
  const Case cases[] = {
      {"same address", {"10.0.0.2", "10.0.0.2", "10.0.0.2"}, 0},
      {"new address", {"10.0.0.2", "10.0.0.7"}, 1},
      {"gone, then back unchanged", {"10.0.0.2", std::nullopt, "10.0.0.2"}, 1},
      {"gone only", {"10.0.0.2", std::nullopt, std::nullopt}, 0},
      {"none, then one", {std::nullopt, "192.168.1.5"}, 1},
      {"changes twice", {"10.0.0.2", "10.0.0.7", "10.0.0.2"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    changes = 0;
    reads = 0;
    const auto lifecycle = make(c.addresses);
    lifecycle->start();
    for (std::size_t i = 1; i < c.addresses.size(); ++i) {
      monitors.update();
      main.runAll();
    }
    EXPECT_EQ(reads, c.addresses.size());
    EXPECT_EQ(changes, c.changes);
  }
}

TEST_F(DiscoveryLifecycle, UpdatesQueuedBeforeStopOrFromAnEarlierStartDoNothing) {
  const auto lifecycle = make({"10.0.0.2", "10.0.0.7", "10.0.0.9", "10.0.0.11"});
  lifecycle->start();
  monitors.update();  // queued, not yet run
  lifecycle->stop();
  EXPECT_EQ(monitors.cancelled, 1);
  main.runAll();
  lifecycle->networkChanged();  // stopped: not even a read
  EXPECT_EQ(reads, 1u);
  EXPECT_EQ(changes, 0);

  lifecycle->start();  // re-reads and arms a new generation
  EXPECT_EQ(reads, 2u);
  monitors.update(0);  // a late update of the first monitor
  main.runAll();
  EXPECT_EQ(reads, 2u);
  monitors.update(1);
  main.runAll();
  EXPECT_EQ(reads, 3u);
  EXPECT_EQ(changes, 1);
}

TEST_F(DiscoveryLifecycle, StartingTwiceKeepsTheFirstMonitor) {
  const auto lifecycle = make({"10.0.0.2"});
  lifecycle->start();
  lifecycle->start();
  EXPECT_EQ(monitors.started, 1);
  EXPECT_EQ(monitors.cancelled, 0);
  EXPECT_EQ(reads, 1u);
}

TEST_F(DiscoveryLifecycle, ReleasingTheWatcherCancelsItsMonitor) {
  auto lifecycle = make({"10.0.0.2", "10.0.0.7"});
  lifecycle->start();
  monitors.update();
  lifecycle.reset();
  EXPECT_EQ(monitors.cancelled, 1);
  main.runAll();  // the queued task finds no watcher
  EXPECT_EQ(reads, 1u);
  EXPECT_EQ(changes, 0);
}

}  // namespace
}  // namespace zyl::core
