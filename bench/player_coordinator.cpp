// The internet sessions coordinator's main-queue work: one idle tick with
// both roles' brokers present (the engine's real brokers, asked "supported"
// and "events" with nothing queued), one tick that takes a host "started"
// (the attempt opened, the host session created over the session library
// doubles, which verifies and loads them), and the two host reads the
// coordinator makes every tick, answered by the host adapter's cache;
// beside them one bare broker call, the idle tick's floor.
#include <benchmark/benchmark.h>

#include <openssl/evp.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/clock.hpp"
#include "platform/main_queue.hpp"
#include "platform/secure_random.hpp"
#include "smart-client/internet/tests/internet_harness.hpp"
#include "stream-player/account/internet_client.hpp"
#include "stream-player/account/tests/identity_fixture.hpp"
#include "stream-player/account/tests/support/scripted_engine.hpp"
#include "stream-player/internet/internet_sessions.hpp"
#include "stream-player/window/host_read_cache.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_folder.hpp"

namespace {

using namespace std::chrono_literals;
using zyl::platform::Json;
using zyl::player::InternetClient;
using zyl::player::InternetRole;
using zyl::player::InternetSessions;
using zyl::player::InternetSessionsEngine;

const Json kSource{{"id", 1}, {"name", "Display"}, {"generation", 1}, {"width", 1920}, {"height", 1080},
                   {"rotation", 0}};

// Both clients over real engine accounts and brokers that meet no backend.
struct Clients {
  zyl::test::TempFolder folder;
  zyl::test::ScopedEnvironment data{"XDG_DATA_HOME", (folder.path() / "data").string()};
  zyl::platform::ScopedTestClock clock;
  zyl::platform::TestMainQueue queue;
  std::shared_ptr<zyl::player::test::ScriptedEngine> script =
      std::make_shared<zyl::player::test::ScriptedEngine>(folder.path());
  zyl::platform::UniqueEvpPkey key{EVP_EC_gen("P-256")};
  std::shared_ptr<InternetClient> host;
  std::shared_ptr<InternetClient> player;

  Clients() {
    script->change([](auto& s) {
      s.snapshot = Json{{"status", 2},  {"healthy", true}, {"revision", 1},         {"activated", true},
                        {"enabled", true}, {"busy", false},  {"devices", Json::array()}, {"pairings", Json::array()},
                        {"intents", Json::array()}};
    });
    host = make(InternetRole::host);
    player = make(InternetRole::player);
    const auto limit = std::chrono::steady_clock::now() + 30s;
    while (!host->broker || !player->broker) {
      if (std::chrono::steady_clock::now() > limit) throw std::runtime_error("the clients never got brokers");
      host->refresh();
      player->refresh();
      queue.runPending();
      std::this_thread::sleep_for(1ms);
    }
  }
  ~Clients() {
    host->close();
    player->close();
    queue.runPending();
  }
  std::shared_ptr<InternetClient> make(InternetRole role) {
    const auto identity = std::make_shared<zyl::core::ZYLTLSIdentity>(zyl::player::test::identityOf(key.get()));
    return InternetClient::create(role, zyl::platform::UserDefaults("coordinator-bench", folder.path() / "config"),
                                  [identity] { return zyl::player::InternetIdentity(*identity, "native"); }, true,
                                  script->engine());
  }
};

void BM_IdleTickWithBothBrokers(benchmark::State& state) {
  Clients clients;
  const auto sessions = InternetSessions::create(nullptr, nullptr, clients.host, clients.player);
  clients.queue.runPending();
  for (auto _ : state) sessions->tick();
  sessions->close();
}
BENCHMARK(BM_IdleTickWithBothBrokers)->Unit(benchmark::kMicrosecond);

// The floor of the idle tick: one of its four synchronous engine calls.
void BM_OneBrokerCall(benchmark::State& state) {
  Clients clients;
  for (auto _ : state) benchmark::DoNotOptimize(clients.host->broker->call(Json{{"op", "supported"}}));
}
BENCHMARK(BM_OneBrokerCall)->Unit(benchmark::kMicrosecond);

void BM_TickTakingAHostStarted(benchmark::State& state) {
  Clients clients;
  zyl::smart::test::InternetHarness harness;
  std::vector<std::unique_ptr<zyl::smart::test::ScriptedAttempt>> attempts;
  std::string access;
  InternetSessionsEngine engine = InternetSessionsEngine::real();
  engine.brokerCall = [&access, host = clients.host.get()](zyl::smart::ZYLSmartBroker& broker, const Json& command) {
    const std::string op = command.value("op", "");
    if (op == "events" && &broker == host->broker.get() && !access.empty())
      return Json::array({Json{{"access", std::exchange(access, {})},
                               {"event", Json{{"event", "started"}}},
                               {"peer", Json{{"label", "Laptop"}}}}});
    return op == "supported" ? Json(true) : Json::array();
  };
  engine.attempt = [&attempts](zyl::smart::ZYLSmartBroker&, const std::string& id) {
    Json snapshot = zyl::smart::test::snapshotFor("host");
    snapshot["access_request_id"] = id;
    auto& made = *attempts.emplace_back(std::make_unique<zyl::smart::test::ScriptedAttempt>(snapshot));
    return made.attempt();
  };
  engine.encoder = [] { return zyl::smart::ZYLSmartSession::MakeEncoder(); };
  const auto sessions = InternetSessions::create(nullptr, nullptr, clients.host, clients.player, engine);
  clients.queue.runPending();
  for (auto _ : state) {
    state.PauseTiming();
    access = zyl::platform::uuidV4Lower();
    state.ResumeTiming();
    sessions->tick();
    state.PauseTiming();
    if (sessions->hostSessions.size() != 1) state.SkipWithError("no host session");
    for (const auto& [id, session] : std::exchange(sessions->hostSessions, {})) session->close();
    state.ResumeTiming();
  }
  sessions->close();
}
BENCHMARK(BM_TickTakingAHostStarted)->Unit(benchmark::kMicrosecond);

void BM_HostReadsFromTheCache(benchmark::State& state) {
  zyl::player::HostReadCache cache({[] { return 7; }, [] { return kSource; }});
  if (!cache.waitForReads(0, 10s)) state.SkipWithError("no read");
  for (auto _ : state) {
    benchmark::DoNotOptimize(cache.inputs());
    benchmark::DoNotOptimize(cache.source());
  }
}
BENCHMARK(BM_HostReadsFromTheCache)->Unit(benchmark::kNanosecond);

}  // namespace
