// One 200 KB key frame through the media sender: fragmentation, parity at
// 20 %, envelopes, sealing and the sends to a loopback port, at a wire rate
// fast enough that pacing never waits. Counters split the time per frame
// into parity, envelope and sealing, pacing and the socket calls.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/unique_fd.hpp"
#include "stream-host/sender/udp_media_sender.hpp"

namespace {

using zyl::host::UDPMediaSender;

zyl::platform::UniqueFd loopbackSink(std::uint16_t& port) {
  zyl::platform::UniqueFd socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(socket.get(), reinterpret_cast<sockaddr*>(&local), sizeof local);
  socklen_t length = sizeof local;
  ::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&local), &length);
  port = ntohs(local.sin_port);
  return socket;
}

void BM_SendKeyFrame(benchmark::State& state) {
  std::uint16_t videoPort = 0, audioPort = 0;
  // Nobody reads: the kernel drops what overflows the sinks, as a slow player would.
  const auto video = loopbackSink(videoPort);
  const auto audio = loopbackSink(audioPort);
  zyl::host::ZYLCapability capability{.version = 3,
                                      .flags = 0x1007,
                                      .videoPort = videoPort,
                                      .audioPort = audioPort,
                                      .maxDatagram = 1200,
                                      .sessionToken = 0x1122334455667788,
                                      .pcSlices = 1};
  auto crypto = std::make_shared<zyl::host::ZYLMediaSessionCrypto>(true);
  in_addr peer{};
  peer.s_addr = htonl(INADDR_LOOPBACK);
  UDPMediaSender sender(peer, capability, crypto, 20, 60, 10'000);

  std::vector<std::uint8_t> frame(200'000);
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(i * 131 + 7);
  double fec = 0, encryption = 0, pacing = 0, socket = 0, datagrams = 0;
  std::uint32_t frameID = 0;
  for (auto _ : state) {
    ++frameID;
    const auto result = sender.sendVideo(frame, frameID, frameID * 16'666ull, true);
    fec += static_cast<double>(result.fecNanoseconds);
    encryption += static_cast<double>(result.encryptionNanoseconds);
    pacing += static_cast<double>(result.pacingNanoseconds);
    socket += static_cast<double>(result.socketNanoseconds);
    datagrams += static_cast<double>(result.datagrams);
  }
  const auto perFrameMicros = [&](double nanoseconds) {
    return benchmark::Counter(nanoseconds / 1e3, benchmark::Counter::kAvgIterations);
  };
  state.counters["fec_us"] = perFrameMicros(fec);
  state.counters["encryption_us"] = perFrameMicros(encryption);
  state.counters["pacing_us"] = perFrameMicros(pacing);
  state.counters["socket_us"] = perFrameMicros(socket);
  state.counters["datagrams"] = benchmark::Counter(datagrams, benchmark::Counter::kAvgIterations);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frame.size()));
}
BENCHMARK(BM_SendKeyFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
