// A session over the peer library double: one submitPCM of 7,680 samples
// (eight blocks converted and handed over), and 1 KiB library events queued
// by the library's callback and drained by the pump to the owner, beside a
// bare std::deque push/pop of the same buffers (the anchor). The pump runs
// every 5 ms, so a batch of 256 (the most the session holds) waits up to
// one period: the figure is the throughput the owner sees.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "smart-client/bridge/smart_fence.hpp"
#include "smart-client/session/smart_session.hpp"
#include "smart-client/session/tests/session_harness.hpp"

namespace {

using zyl::platform::Json;
using zyl::smart::ZYLSmartFence;
using zyl::smart::ZYLSmartSession;
namespace test = zyl::smart::test;

constexpr std::size_t kEventsPerBatch = 256;

// One 1 KiB event the pump passes on unchanged.
std::string kibEvent() {
  const std::string head = R"({"event":"bench","pad":")";
  const std::string tail = "\"}";
  return head + std::string(1024 - head.size() - tail.size(), 'x') + tail;
}

// Counts what the session delivers without keeping it.
struct Counter {
  std::mutex lock;
  std::condition_variable changed;
  std::size_t delivered = 0;
  bool established = false;
  bool closed = false;

  ZYLSmartSession::EventHandler handler() {
    return [this](const Json& event) {
      const auto& name = event.at("event").get_ref<const std::string&>();
      {
        const std::lock_guard hold(lock);
        if (name == "bench") ++delivered;
        if (name == "media_ready") established = true;
        if (name == "closed" && event.value("reason", std::string()) == "rtc_closed") closed = true;
      }
      changed.notify_all();
    };
  }

  template <typename Predicate>
  bool wait(Predicate done) {
    std::unique_lock hold(lock);
    return changed.wait_for(hold, std::chrono::seconds(10), [&] { return done(); });
  }
};

std::shared_ptr<ZYLSmartSession> makeSession(Counter& counter) {
  const auto config = test::localConfig();
  auto session = ZYLSmartSession::create(config, test::testScopes(), ZYLSmartFence::make(), {},
                                         [] { return true; }, nullptr, counter.handler(), nullptr);
  session->bind(test::transcriptFor(config));
  return session;
}

void closeSession(ZYLSmartSession& session, Counter& counter) {
  session.close();
  if (!counter.wait([&] { return counter.closed; })) throw std::runtime_error("session never closed");
}

void SmartSessionSubmitPcm(benchmark::State& state) {
  test::SessionHarness harness;
  Counter counter;
  const auto session = makeSession(counter);
  if (!counter.wait([&] { return counter.established; })) throw std::runtime_error("never established");
  std::vector<float> samples(ZYLSmartSession::kMostSubmittedSamples);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(i % 200) / 100.0F - 1.0F;
  for (auto _ : state) session->submitPCM(samples, 0);
  state.SetItemsProcessed(state.iterations());
  closeSession(*session, counter);
}
BENCHMARK(SmartSessionSubmitPcm);

void SmartSessionEventEnqueueAndDrain(benchmark::State& state) {
  test::SessionHarness harness;
  Counter counter;
  const auto session = makeSession(counter);
  const auto callbacks = harness.callbacks(harness.lastPeer());
  if (!counter.wait([&] { return counter.established; })) throw std::runtime_error("never established");

  const std::string event = kibEvent();
  const auto size = static_cast<std::uint32_t>(event.size());
  for (auto _ : state) {
    std::size_t target = 0;
    {
      const std::lock_guard hold(counter.lock);
      target = counter.delivered + kEventsPerBatch;
    }
    for (std::size_t i = 0; i < kEventsPerBatch; ++i) callbacks.event(callbacks.owner, event.data(), size);
    if (!counter.wait([&] { return counter.delivered >= target; })) throw std::runtime_error("events lost");
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kEventsPerBatch));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kEventsPerBatch * event.size()));
  closeSession(*session, counter);
}
BENCHMARK(SmartSessionEventEnqueueAndDrain)->UseRealTime();

void DequeEventPushPop(benchmark::State& state) {
  const std::string event = kibEvent();
  std::deque<std::string> queue;
  for (auto _ : state) {
    for (std::size_t i = 0; i < kEventsPerBatch; ++i) queue.emplace_back(event.data(), event.size());
    while (!queue.empty()) {
      benchmark::DoNotOptimize(queue.front().data());
      queue.pop_front();
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kEventsPerBatch));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kEventsPerBatch * event.size()));
}
BENCHMARK(DequeEventPushPop);

}  // namespace
