// The player's extension channel against the host's own input server on
// loopback mutual TLS: round trips per second of input batches of 1 and 32
// key records. Beside it, the anchor: a bare TLS echo of the same request
// and reply sizes between the same TLS stacks, with no framing or JSON.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <thread>

#include "platform/keychain.hpp"
#include "stream-core/security/device_identity.hpp"
#include "stream-host/desktop-input/mac_desktop_input_server.hpp"
#include "stream-host/desktop-input/tests/input_fixture.hpp"
#include "stream-host/secure-control/tests/tls_test_support.hpp"
#include "stream-host/desktop/extension_wire.hpp"
#include "stream-player/extensions/extension_channel.hpp"
#include "tests/support/temp_folder.hpp"

namespace {

using zyl::platform::Json;
using zyl::player::ExtensionChannel;

Json batch(int records) {
  Json events = Json::array();
  for (int i = 0; i < records; ++i) events.push_back(Json{{"kind", "key"}, {"code", 30}, {"down", i % 2 == 0}});
  return Json{{"op", "input"}, {"events", events}};
}

// The input fixture's host service and a bound, captured channel to it.
class Host : public zyl::host::input_test::InputFixture {
 public:
  Host() {
    server_ = makeServer(host_);
    server_->start(0);
    const Json session = startedSession(peerAt(player_->fingerprint(), "127.0.0.1"));
    zyl::player::DesktopTarget target;
    target.computer.address = "127.0.0.1";
    target.fingerprint = host_.fingerprint();
    target.identity = player_;
    target.localID = zyl::host::input_test::kPlayer;
    target.internetAuthority = [] {};
    channel = ExtensionChannel::open(
        target, *server_->port(),
        {session["sessionId"], session["authorizationGeneration"], geometry.generation()}, nullptr);
    channel->requestBlocking(Json{{"op", "capture"}, {"actionId", std::string(32, '1')}, {"owner", "user"}}, 1);
  }
  void TestBody() override {}

  std::shared_ptr<ExtensionChannel> channel;

 private:
  zyl::test::TempFolder folder_;
  std::shared_ptr<zyl::core::ZYLDeviceIdentity> player_ =
      std::make_shared<zyl::core::ZYLDeviceIdentity>("player", zyl::platform::Keychain(folder_.path()));
  zyl::test::HostIdentity host_;
  std::unique_ptr<zyl::host::MacDesktopInputServer> server_;
};

void BM_InputBatchRoundTrip(benchmark::State& state) {
  Host host;
  const Json request = batch(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(host.channel->requestBlocking(request, 3));
  state.counters["round_trips"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_InputBatchRoundTrip)->Arg(1)->Arg(32)->UseRealTime();

// About the byte counts of a batch's frame (the channel adds some 60 bytes of
// epoch and source) and of its reply, echoed bare.
void BM_BareTLSEcho(benchmark::State& state) {
  const auto payload = zyl::host::ExtensionWire::encode(batch(static_cast<int>(state.range(0))));
  const std::size_t request = zyl::host::ExtensionWire::Header::kSize + payload.size() + 60;
  const std::size_t reply = zyl::host::ExtensionWire::Header::kSize + 40;
  const zyl::test::HostIdentity player;
  const zyl::test::HostIdentity hostIdentity;
  auto pair = zyl::test::connectPair(player, hostIdentity, hostIdentity.fingerprint());
  std::jthread echo([&pair, request, reply](std::stop_token stop) {
    const zyl::platform::Bytes answer(reply, 'r');
    while (!stop.stop_requested()) {
      try {
        pair.server->readDesktopFrameBytes(static_cast<std::int64_t>(request));
        pair.server->send(answer, std::chrono::seconds(6));
      } catch (const std::exception&) {
        return;
      }
    }
  });
  const zyl::platform::Bytes bytes(request, 'q');
  for (auto _ : state) {
    pair.client->send(bytes, std::chrono::seconds(6));
    benchmark::DoNotOptimize(pair.client->readDesktopFrameBytes(static_cast<std::int64_t>(reply)));
  }
  state.counters["round_trips"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  echo.request_stop();
  pair.client->cancel();
  pair.server->cancel();
}
BENCHMARK(BM_BareTLSEcho)->Arg(1)->Arg(32)->UseRealTime();

}  // namespace
