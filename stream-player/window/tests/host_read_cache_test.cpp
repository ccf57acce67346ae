// The host reads the internet coordinator takes from a cache: the worker's
// values, refreshed at once when asked, and a failed source read reported
// as "desktop_not_ready".
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "smart-client/bridge/smart_error.hpp"
#include "stream-player/window/host_read_cache.hpp"

namespace zyl::player {
namespace {

using namespace std::chrono_literals;
using platform::Json;

struct Host {
  std::mutex lock;
  int inputs = 3;
  bool sourceFails = false;
  int generation = 1;
};

std::string failureOf(const HostReadCache& cache) {
  try {
    cache.source();
  } catch (const smart::ZYLSmartError& error) {
    return error.code();
  }
  return "";
}

TEST(HostReadCache, AnswersTheLastReadAndRereadsWhenAsked) {
  Host host;
  HostReadCache cache(HostReadCache::Reads{[&host] {
                                             const std::lock_guard hold(host.lock);
                                             return host.inputs;
                                           },
                                           [&host] {
                                             const std::lock_guard hold(host.lock);
                                             if (host.sourceFails) throw std::runtime_error("no display");
                                             return Json{{"id", 1}, {"generation", host.generation}};
                                           }});
  ASSERT_TRUE(cache.waitForReads(0, 10s));
  EXPECT_EQ(cache.inputs(), 3);
  EXPECT_EQ(cache.source(), (Json{{"id", 1}, {"generation", 1}}));

  // A display change: the next read comes at once, long before the 250 ms
  // refresh, though this test does not depend on which comes first.
  for (const bool fails : {true, false}) {
    {
      const std::lock_guard hold(host.lock);
      host.inputs = fails ? 0 : 7;
      host.sourceFails = fails;
      host.generation = 2;
    }
    const auto before = cache.reads();
    cache.refreshNow();
    ASSERT_TRUE(cache.waitForReads(before, 10s));
    EXPECT_EQ(cache.inputs(), fails ? 0 : 7);
    EXPECT_EQ(failureOf(cache), fails ? "desktop_not_ready" : "");
  }
  EXPECT_EQ(cache.source(), (Json{{"id", 1}, {"generation", 2}}));
}

TEST(HostReadCache, NothingIsAnsweredBeforeTheFirstRead) {
  std::atomic<bool> release{false};
  HostReadCache cache(HostReadCache::Reads{[&release] {
                                             while (!release.load()) std::this_thread::yield();
                                             return 7;
                                           },
                                           [] { return Json::object(); }});
  EXPECT_EQ(cache.inputs(), 0);
  EXPECT_EQ(failureOf(cache), "desktop_not_ready");
  release = true;
  ASSERT_TRUE(cache.waitForReads(0, 10s));
  EXPECT_EQ(cache.inputs(), 7);
}

}  // namespace
}  // namespace zyl::player
