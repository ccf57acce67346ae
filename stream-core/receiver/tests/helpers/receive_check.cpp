// Receives a native stream from the fake host for five seconds and prints
// what the player measured: the frames, each statistics report and the
// state reports. A manual check of the whole receive path.
//
//   zyl_receive_check [CODEC]   (2 H.264, 3 HEVC, 4 AV1; default 2)
#include <atomic>
#include <chrono>
#include <iostream>
#include <mutex>
#include <thread>

#include "platform/keychain.hpp"
#include "stream-core/receiver/stream_receiver.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/temp_folder.hpp"

namespace {

using namespace std::chrono_literals;
using namespace zyl;

}  // namespace

int main(int argc, char** argv) {
  const std::string codec = argc > 1 ? argv[1] : "2";
  test::TempKeychain keychain;
  test::TempFolder identities;
  const auto player = std::make_shared<const core::ZYLDeviceIdentity>("check.player",
                                                                      platform::Keychain(identities.path() / "player"));
  test::ChildProcess host(ZYL_FAKE_HOST, {"tls", (identities.path() / "host").string(), "check.host",
                                          player->fingerprint(), "--codec", codec, "--seconds", "6"});
  std::string fingerprint;
  std::uint16_t port = 0;
  while (const auto line = host.readLine(20s)) {
    if (line->starts_with("fingerprint ")) fingerprint = line->substr(12);
    if (line->starts_with("port ")) {
      port = static_cast<std::uint16_t>(std::stoi(line->substr(5)));
      break;
    }
  }
  if (port == 0) {
    std::cerr << "the fake host did not start\n";
    return 1;
  }

  std::mutex output;
  std::atomic<int> frames{0};
  core::ZYLStreamReceiver::Configuration configuration;
  configuration.identity = player;
  configuration.trustStore = core::ZYLTrustStore::create("check.receiver");
  configuration.mediaCapabilities = {true, true, true, false, false, 3840, 2160, 120, 2, false, false};
  configuration.trustPolicy = core::ZYLPeerTrustPolicy::local([fingerprint](const std::string& presented) {
    if (presented != fingerprint) throw core::ZYLSecureTransportError::peerRejected();
  });
  configuration.permission = [] { return true; };
  configuration.frameHandler = [&frames](const core::ZYLVideoFrame::Ptr&) { ++frames; };
  configuration.statisticsHandler = [&output](const core::ZYLStreamStatistics& s) {
    std::lock_guard guard(output);
    std::cout << "statistics fps=" << s.measuredFramesPerSecond << " target=" << s.targetFramesPerSecond
              << " rtt_ms=" << s.networkRoundTripMilliseconds << " loss_percent=" << s.packetLossPercent
              << " dropped=" << s.droppedVideoFrames << " recovered=" << s.recoveredVideoFrames
              << " decoder_queue=" << s.decoderQueue << "/" << s.maximumDecoderQueue
              << " audio_buffered=" << s.audioBufferedFrames << " underruns=" << s.audioUnderruns
              << " drift_ms=" << s.audioVideoDriftMilliseconds << std::endl;
  };
  configuration.stateHandler = [&output](core::ZYLReceiverRuntimeState state, const std::string& text) {
    std::lock_guard guard(output);
    std::cout << "state " << static_cast<int>(state) << " " << text << std::endl;
  };
  auto receiver = core::ZYLStreamReceiver::create(std::move(configuration));

  core::ZYLIncomingStreamRequest request;
  request.hostAddress = "127.0.0.1";
  request.enginePort = port;
  request.clientID = "check-host";
  request.hostPlatform = "linux";
  request.transportToken = 0x5EED5EED5EED5EEDULL;
  try {
    receiver->start(request, {false, core::ZYLStreamPlaybackOptions::FramePacing::balanced, 60, false, false},
                    core::UUID{{1}}, std::nullopt, true);
  } catch (const std::exception& error) {
    std::cerr << "start failed: " << error.what() << "\n";
    return 1;
  }
  std::this_thread::sleep_for(5s);
  receiver->stopByUser();
  std::cout << "frames " << frames.load() << std::endl;
  return frames.load() > 0 ? 0 : 1;
}
