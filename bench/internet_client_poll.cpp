// One 0.25 s poll of an internet client whose snapshot did not change, in
// main-queue time: the timer's wake-up, the refresh task with its account()
// step (account and broker already there), taking the answer in and the
// broker's "supported" question. The engine answers at once with a
// snapshot made beforehand, so the figure is the client's own share; the
// floor beside it is one main-queue hop of an empty task.
#include <benchmark/benchmark.h>

#include <openssl/evp.h>

#include <chrono>
#include <deque>
#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/clock.hpp"
#include "platform/main_queue.hpp"
#include "stream-player/account/internet_client.hpp"
#include "stream-player/account/tests/identity_fixture.hpp"
#include "stream-player/account/tests/support/scripted_engine.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_folder.hpp"

namespace {

using namespace std::chrono_literals;
using zyl::platform::Json;
using zyl::player::InternetClient;
using zyl::player::InternetDevice;
using zyl::player::InternetRole;

// What a player's engine reports with three other devices, two pairings and
// nothing pending.
Json steadySnapshot() {
  Json devices = Json::array();
  Json pairings = Json::array();
  for (const char* id : {"host-1", "host-2", "tv-1"}) {
    devices.push_back(InternetDevice{.id = id,
                                     .label = std::string("Device ") + id,
                                     .platform = "linux",
                                     .kind = "host",
                                     .fingerprint = std::string(64, 'c'),
                                     .internetEnabled = true,
                                     .online = true,
                                     .nativeCapabilities = InternetDevice::Capabilities{12, "host", id, {"libwebrtc"}, true}}
                          .json());
  }
  for (const char* id : {"host-1", "host-2"}) {
    pairings.push_back(Json{{"id", std::string("pairing-") + id}, {"requester_id", "player"}, {"target_id", id},
                            {"generation", 3}, {"revoked_at", nullptr}, {"internet_enabled", true},
                            {"input_devices", 3}, {"invitation_id", nullptr}});
  }
  return Json{{"activated", true},  {"healthy", true},   {"status", 2},          {"revision", 41},
              {"busy", false},      {"enabled", false},  {"device_id", "player"}, {"native_id", "native-player"},
              {"fingerprint", std::string(64, 'd')}, {"devices", devices}, {"pairings", pairings},
              {"intents", Json::array()}, {"access_requests", Json::array()}};
}

void BM_PollWithUnchangedSnapshot(benchmark::State& state) {
  zyl::test::TempFolder folder;
  zyl::test::ScopedEnvironment data("XDG_DATA_HOME", (folder.path() / "data").string());
  zyl::platform::ScopedTestClock clock;
  zyl::platform::TestMainQueue queue;
  auto script = std::make_shared<zyl::player::test::ScriptedEngine>(folder.path());
  const Json snapshot = steadySnapshot();
  script->change([&](zyl::player::test::ScriptedEngine& s) { s.snapshot = snapshot; });

  // Answers made ahead of the timed rounds, so copying them is not counted.
  auto answers = std::make_shared<std::deque<Json>>();
  auto engine = script->engine();
  engine.perform = [answers](zyl::smart::ZYLSmartAccount&, const Json&,
                             zyl::smart::ZYLSmartAccount::Completion completion) {
    Json answer = std::move(answers->front());
    answers->pop_front();
    completion(nullptr, std::move(answer));
  };
  const zyl::platform::UniqueEvpPkey key(EVP_EC_gen("P-256"));
  const auto identity = std::make_shared<zyl::core::ZYLTLSIdentity>(zyl::player::test::identityOf(key.get()));
  const auto client = InternetClient::create(
      InternetRole::player, zyl::platform::UserDefaults("internet-poll-bench", folder.path() / "config"),
      [identity] { return zyl::player::InternetIdentity(*identity, "native-player"); }, true, engine);

  // The first refresh builds the account and the broker on the global queue.
  for (int i = 0; i < 4; ++i) answers->push_back(snapshot);
  client->setBrowsing(true);
  const auto limit = std::chrono::steady_clock::now() + 30s;
  while (!client->broker || answers->size() > 3) {
    if (std::chrono::steady_clock::now() > limit) throw std::runtime_error("the client never became ready");
    queue.runPending();
    clock.advance(InternetClient::kPollInterval);
  }
  queue.runPending();

  constexpr std::size_t kBatch = 1024;
  for (auto _ : state) {
    if (answers->empty()) {
      state.PauseTiming();
      for (std::size_t i = 0; i < kBatch; ++i) answers->push_back(snapshot);
      state.ResumeTiming();
    }
    clock.advance(InternetClient::kPollInterval);
    queue.runPending();
  }
  if (*client->status.current() != zyl::player::InternetStatus::connected) state.SkipWithError("not connected");
  client->close();
  queue.runPending();
}
BENCHMARK(BM_PollWithUnchangedSnapshot)->Unit(benchmark::kMicrosecond);

void BM_EmptyMainQueueHop(benchmark::State& state) {
  zyl::platform::ScopedTestClock clock;
  zyl::platform::TestMainQueue queue;
  for (auto _ : state) {
    zyl::platform::MainQueue::after(InternetClient::kPollInterval, [] {});
    clock.advance(InternetClient::kPollInterval);
    queue.runPending();
  }
}
BENCHMARK(BM_EmptyMainQueueHop)->Unit(benchmark::kMicrosecond);

}  // namespace
