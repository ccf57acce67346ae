// The phone host's media send path: one 100 KB sealed frame through the
// session to a loopback port at 1,400-byte datagrams, per datagram, beside
// bare sendto of the same datagrams (the anchor) and sealing alone.
#include <benchmark/benchmark.h>
#include <sys/socket.h>

#include <memory>
#include <vector>

#include "platform/unique_fd.hpp"
#include "stream-core/device-host/apple_host_session.hpp"
#include "stream-core/device-host/tests/support/apple_host_session_testing.hpp"
#include "stream-core/security/packet_sealer.hpp"
#include "tests/support/temp_folder.hpp"

namespace {

using zyl::core::ZYLAppleHostSession;
using zyl::core::ZYLAppleHostSessionTesting;
using zyl::platform::UniqueFd;

constexpr std::size_t kFrameBytes = 100'000;
constexpr std::size_t kPayload = 1'400 - 40 - 32;
constexpr std::size_t kDatagrams = (kFrameBytes + kPayload - 1) / kPayload;
constexpr std::uint64_t kToken = 0x1122334455667788;
const std::vector<std::uint8_t> kKey(16, 0x5a);

UniqueFd boundUdp() {
  UniqueFd socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  sockaddr_in address = ZYLAppleHostSession::destination("127.0.0.1", 0);
  ::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
  const int buffer = 1 << 20;
  ::setsockopt(socket.get(), SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
  return socket;
}

sockaddr_in addressOf(const UniqueFd& socket) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  ::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&address), &length);
  return address;
}

// Empties the receiver's queue so that no send meets a full one.
void drain(const UniqueFd& socket) {
  std::vector<std::uint8_t> buffer(2'048);
  while (::recv(socket.get(), buffer.data(), buffer.size(), MSG_DONTWAIT) > 0) {
  }
}

void SessionSendVideo(benchmark::State& state) {
  const zyl::test::TempKeychain keychain;
  const zyl::test::TempFolder folder;
  auto identity = std::make_shared<const zyl::core::ZYLDeviceIdentity>(
      "bench.phone", zyl::platform::Keychain(folder.path() / "phone"));
  auto session = ZYLAppleHostSession::create(identity, zyl::core::ZYLTrustStore::create("bench.phone"));
  const UniqueFd receiver = boundUdp();
  ZYLAppleHostSessionTesting::Running running;
  running.token = kToken;
  running.key = kKey;
  running.encrypted = true;
  zyl::core::ZYLCapability::Fields fields;
  fields.flags = zyl::core::ZYLCapabilityFlags::udp | zyl::core::ZYLCapabilityFlags::separateAudioPort;
  fields.videoPort = 1;
  fields.audioPort = 2;
  fields.maximumDatagram = 1'400;
  fields.sessionToken = kToken;
  running.capability = zyl::core::ZYLCapability(fields);
  running.socket = boundUdp();
  running.video = running.audio = addressOf(receiver);
  ZYLAppleHostSessionTesting::run(*session, std::move(running));
  const std::vector<std::uint8_t> frame(kFrameBytes, 0x42);
  for (auto _ : state) {
    session->sendVideo(frame, 0, true);
    state.PauseTiming();
    drain(receiver);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kDatagrams));
}
BENCHMARK(SessionSendVideo)->Unit(benchmark::kMicrosecond);

void BareSendto(benchmark::State& state) {
  const UniqueFd receiver = boundUdp();
  const UniqueFd sender = boundUdp();
  const sockaddr_in to = addressOf(receiver);
  const std::vector<std::uint8_t> datagram(1'400, 0x42);
  for (auto _ : state) {
    for (std::size_t index = 0; index < kDatagrams; ++index) {
      benchmark::DoNotOptimize(::sendto(sender.get(), datagram.data(), datagram.size(), MSG_DONTWAIT,
                                        reinterpret_cast<const sockaddr*>(&to), sizeof to));
    }
    state.PauseTiming();
    drain(receiver);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kDatagrams));
}
BENCHMARK(BareSendto)->Unit(benchmark::kMicrosecond);

void SealOnly(benchmark::State& state) {
  const std::vector<std::uint8_t> datagram(1'400 - 32, 0x42);
  std::vector<std::uint8_t> sealed;
  std::uint64_t sequence = 0;
  for (auto _ : state) {
    for (std::size_t index = 0; index < kDatagrams; ++index) {
      zyl::core::ZYLPacketSealer::seal(datagram, kKey, 1, ++sequence, sealed);
      benchmark::DoNotOptimize(sealed.data());
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kDatagrams));
}
BENCHMARK(SealOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
