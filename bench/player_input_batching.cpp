// The player's input path against the host's own input server on loopback
// mutual TLS: the time from input() of one key record to the reply of the
// batch that carried it (median and 99th percentile, µs). Beside it, the
// anchor: one bare kind-3 exchange of the same record on the same channel.
// A lone record goes out on the batching task's first turn, so the two
// should differ by a main-queue hop or two.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/keychain.hpp"
#include "platform/main_task.hpp"
#include "stream-core/security/device_identity.hpp"
#include "stream-host/desktop-input/mac_desktop_input_server.hpp"
#include "stream-host/desktop-input/tests/input_fixture.hpp"
#include "stream-host/secure-control/tests/tls_test_support.hpp"
#include "stream-player/extensions/desktop_extensions.hpp"
#include "tests/support/temp_folder.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using zyl::platform::Json;
using zyl::player::DesktopExtensions;

Json key(bool down) { return Json{{"kind", "key"}, {"code", 30}, {"down", down}}; }

zyl::platform::MainTask<> flag(zyl::platform::MainTask<> task, std::shared_ptr<bool> done) {
  try {
    co_await task;
  } catch (...) {
  }
  *done = true;
}

// The input fixture's host service and captured extensions bound to it.
class Host : public zyl::host::input_test::InputFixture {
 public:
  Host() {
    server_ = makeServer(host_);
    server_->start(0);
    const Json session = startedSession(peerAt(player_->fingerprint(), "127.0.0.1"));
    DesktopExtensions::Settings features;
    features.target.computer.address = "127.0.0.1";
    features.target.fingerprint = host_.fingerprint();
    features.target.identity = player_;
    features.target.localID = zyl::host::input_test::kPlayer;
    features.target.internetAuthority = [] {};
    features.port = *server_->port();
    features.session = session["sessionId"];
    features.generation = session["authorizationGeneration"];
    features.source = geometry.generation();
    features.scopes = 4;
    features.inputDevices = 3;
    extensions = DesktopExtensions::make(features);
    extensions->markFrame(zyl::platform::monotonicNow());
    run(extensions->start());
    run(extensions->capture());
  }
  ~Host() override {
    extensions->close();
    // The cancelled tasks end on the main queue and let their channel go.
    for (int quiet = 0; quiet < 20;) {
      if (mainQueue.runPending() == 0) {
        ++quiet;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      } else {
        quiet = 0;
      }
    }
  }
  void TestBody() override {}

  void run(zyl::platform::MainTask<> task) {
    auto done = std::make_shared<bool>(false);
    auto watching = flag(std::move(task), done);
    pumpUntil([&] { return *done; });
  }
  template <class Done>
  void pumpUntil(Done done) {
    while (!done())
      if (mainQueue.runPending() == 0) std::this_thread::yield();
  }
  void keepFresh() { extensions->markFrame(zyl::platform::monotonicNow()); }

  std::shared_ptr<DesktopExtensions> extensions;

 private:
  zyl::test::TempFolder folder_;
  std::shared_ptr<zyl::core::ZYLDeviceIdentity> player_ =
      std::make_shared<zyl::core::ZYLDeviceIdentity>("player", zyl::platform::Keychain(folder_.path()));
  zyl::test::HostIdentity host_;
  std::unique_ptr<zyl::host::MacDesktopInputServer> server_;
};

void report(benchmark::State& state, std::vector<double> micros) {
  if (micros.empty()) return;
  std::sort(micros.begin(), micros.end());
  state.counters["median_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}

void BM_KeyToBatchReply(benchmark::State& state) {
  Host host;
  std::vector<double> micros;
  bool down = true;
  for (auto _ : state) {
    host.keepFresh();
    const auto channel = host.extensions->control;
    const auto before = channel->sequence();
    const auto start = Clock::now();
    host.extensions->input(key(down));
    host.pumpUntil([&] { return channel->sequence() > before && channel->pending() == 0; });
    const std::chrono::duration<double> taken = Clock::now() - start;
    state.SetIterationTime(taken.count());
    micros.push_back(taken.count() * 1e6);
    down = !down;
    // The task ends at its next batch boundary; the next record starts anew.
    host.pumpUntil([&] { return !host.extensions->inputTask; });
  }
  report(state, std::move(micros));
}
BENCHMARK(BM_KeyToBatchReply)->UseManualTime()->Iterations(400);

void BM_BareInputExchange(benchmark::State& state) {
  Host host;
  const auto channel = host.extensions->control;
  std::vector<double> micros;
  bool down = true;
  for (auto _ : state) {
    const Json request{{"op", "input"}, {"events", Json::array({key(down)})}};
    const auto start = Clock::now();
    benchmark::DoNotOptimize(channel->requestBlocking(request, 3));
    const std::chrono::duration<double> taken = Clock::now() - start;
    state.SetIterationTime(taken.count());
    micros.push_back(taken.count() * 1e6);
    down = !down;
  }
  report(state, std::move(micros));
}
BENCHMARK(BM_BareInputExchange)->UseManualTime()->Iterations(400);

}  // namespace
