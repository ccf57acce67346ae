// A media file streamed through a phone host session to the system's own
// receiver in another process (zyl-test-receiver-peer): the session started
// with the file's profile, the streamer feeding the encoders it made, and
// the peer decoding frames at the agreed size and hearing the sound.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "stream-core/device-host/media_file_streamer.hpp"
#include "stream-core/device-host/tests/host_session_fixture.hpp"
#include "stream-core/device-host/tests/support/media_file_writer.hpp"
#include "stream-core/protocol/device_codec_capabilities.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/host_peer/host_peer_events.hpp"

namespace zyl::core::host_session_test {
namespace {

using namespace std::chrono_literals;

// Plays a written media file through a host session to a receiver in a child process and judges
// the result by the events that process reports. Trust is exchanged in both directions and the
// offered profile published before the session starts; the encoders are then made from what start
// agreed, not from what was offered. The waits share one event log, so an event that came while
// another was awaited can still be found. The session is ended from the receiver's side, and the
// peer process is asked to quit after that.
class DeviceMediaFileEndToEnd : public ::testing::Test {
 protected:
  // The peer's next event `name` whose `until` holds; empty after 30 s.
  platform::Json awaitEvent(test::ChildProcess& peer, const std::string& name,
                            const std::function<bool(const platform::Json&)>& until = {}) {
    for (;;) {
      const auto event = test::awaitHostEvent(peer, nullptr, name, &events);
      // The empty event is tested before `until`, because a predicate may read a key such as count
      // that an empty event does not have.
      if (event.empty() || !until || until(event)) return event;
    }
  }
  bool heard(const std::string& name) const {
    for (const auto& event : events)
      if (event.value("event", "") == name) return true;
    return false;
  }

  // Must stay above identity, whose initializer reads peers.identities: members are initialized in
  // declaration order.
  test::TlsPeers peers;
  const std::shared_ptr<const ZYLDeviceIdentity> identity =
      std::make_shared<const ZYLDeviceIdentity>("test.phone", platform::Keychain(peers.identities.path() / "phone"));
  std::vector<platform::Json> events;
};

TEST_F(DeviceMediaFileEndToEnd, ThePeerDecodesTheFilesPicturesAtTheAgreedSizeAndHearsItsSound) {
  // Each play reopens the file, so it stays until the test ends.
  struct TemporaryFile {
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 ("zyl-media-file-peer-" + std::to_string(::getpid()) + ".mkv");
    // The object is declared before the streamer, so it is destroyed after it and the file
    // outlasts its reader.
    ~TemporaryFile() { std::filesystem::remove(path); }
  } temporary;
  const auto& file = temporary.path;
  // 90 pictures at 30 fps last 3 s, the same as the sound.
  media_file_test::writeMediaFile(file, {.width = 640, .height = 360, .frames = 90, .audioCodec = "libopus",
                                         .audioSeconds = 3.0});
  const auto [streamer, fileProfile] = ZYLMediaFileStreamer::open(file);
  ASSERT_EQ(fileProfile, (ZYLMediaFileProfile{640, 360, 30, true}));

  test::ChildProcess peer(ZYL_TEST_RECEIVER_PEER, {"--codecs", "proven"}, {}, true);
  const auto ready = awaitEvent(peer, "ready");
  ASSERT_FALSE(ready.empty()) << "the receiver peer never came up";
  test::trustDevice(*peers.clientStore, ready.at("fingerprint"), ready.at("deviceId"));
  // The peer stores this fingerprint under phone-1, the id that start passes below. Its answer is
  // awaited so that the handshake cannot overtake the stored trust.
  peer.write("trust " + identity->fingerprint() + " phone-1\n");
  ASSERT_FALSE(awaitEvent(peer, "trusted").empty());

  // The file's profile is what this device offers and has proven.
  auto offered = ZYLDeviceCodecProfile::standard();
  offered.width = fileProfile.width;
  offered.height = fileProfile.height;
  offered.fps = fileProfile.framesPerSecond;
  offered.bitrate = 3'000'000;
  ZYLDeviceCodecCapabilities::publish(ZYLDeviceCodecCapabilities::Snapshot{
      "phone|1", {{2, "Encode", "Supported", "proven", offered, {}, std::nullopt}}});
  auto session = ZYLAppleHostSession::create(identity, peers.clientStore);
  std::promise<ZYLAppleHostSession::Termination> ended;
  // A promise takes one value and set_value throws on a second, so the handler counts on being
  // called once.
  session->setTerminationHandler([&](const ZYLAppleHostSession::Termination& result) { ended.set_value(result); });
  ZYLDiscoveredReceiver receiver;
  receiver.id = ready.at("deviceId");
  receiver.address = "127.0.0.1";
  receiver.controlPort = ready.at("controlPort");
  const auto agreed = session->start(receiver, ready.at("accessCode"), "phone-1", "Telepon Dina", offered,
                                     ZYLVideoEncoderCodec::h264, 2, false, std::nullopt);
  ASSERT_FALSE(awaitEvent(peer, "streaming").empty()) << "the peer's stream never ran";

  auto encoders = session->makeEncoders(agreed, fileProfile.hasAudio);
  ASSERT_TRUE(encoders.video && encoders.audio);
  // Returns when the file has played out, so the events below are read after playback.
  streamer->stream(*encoders.video, encoders.audio.get(), agreed.profile);

  // A report with count 3 is passed over and the next awaited; one with count 12 is accepted.
  const auto frames = awaitEvent(peer, "frames", [](const platform::Json& event) { return event.at("count") >= 10; });
  ASSERT_FALSE(frames.empty()) << "fewer than ten frames decoded";
  EXPECT_EQ(frames.at("width"), agreed.profile.width);
  EXPECT_EQ(frames.at("height"), agreed.profile.height);
  // The sound may have been reported before the frames were, so the log is searched first and a
  // new event awaited only if it holds none.
  EXPECT_TRUE(heard("sound") || !awaitEvent(peer, "sound").empty()) << "no sound";

  peer.write("exit\n");
  auto result = ended.get_future();
  // The wait has a limit because get alone would block forever if the session never ended.
  ASSERT_EQ(result.wait_for(10s), std::future_status::ready) << "the receiver's exit did not end the session";
  EXPECT_EQ(result.get(), std::nullopt);
  encoders.video->invalidate();
  // The earlier exit ended the session but not the process, which still has to answer this and
  // return 0.
  peer.write("quit\n");
  EXPECT_FALSE(awaitEvent(peer, "quit").empty());
  EXPECT_EQ(peer.wait(10s), 0);
  // Withdraws the snapshot so that later tests in this process do not find this phone's entry.
  ZYLDeviceCodecCapabilities::publish(std::nullopt);
}

}  // namespace
}  // namespace zyl::core::host_session_test
