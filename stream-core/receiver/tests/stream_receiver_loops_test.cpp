// The receiver's running stream: the video, audio and gamepad output loops
// on real sockets, user exit and mute.
#include <opus/opus.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "platform/audio_output.hpp"
#include "platform/clock.hpp"
#include "stream-core/receiver/audio_pipeline.hpp"
#include "stream-core/receiver/codec_samples.hpp"
#include "stream-core/protocol/session_control.hpp"
#include "stream-core/receiver/tests/helpers/host_media.hpp"
#include "stream-core/receiver/tests/stream_receiver_test_support.hpp"
#include "stream-core/security/tests/support/tls_test_peers.hpp"

namespace zyl::test {
namespace {

using namespace std::chrono_literals;
using core::Bytes;
using core::UUID;
using core::ZYLReceiverRuntimeState;
using core::ZYLStreamReceiver;
using Reports = std::vector<std::pair<ZYLReceiverRuntimeState, std::string>>;

// The receiver and the fake host share this token and the key below; a test that wants a datagram
// refused changes something else.
constexpr std::uint64_t kToken = 0x7766554433221100;
const Bytes kKey(16, 0x3C);

// Opus packets of a quiet stereo tone.
Bytes opusPacket(int samplesPerChannel) {
  int error = 0;
  // The stream is 48 kHz stereo, so the 960 samples per channel used by the tests last 20 ms.
  OpusEncoder* encoder = opus_encoder_create(48000, 2, OPUS_APPLICATION_AUDIO, &error);
  // The samples are interleaved, two floats for each moment, while the encoder below is told the
  // count per channel.
  std::vector<float> pcm(static_cast<std::size_t>(samplesPerChannel) * 2, 0.01f);
  Bytes packet(4000);
  const int size = opus_encode_float(encoder, pcm.data(), samplesPerChannel, packet.data(), 4000);
  opus_encoder_destroy(encoder);
  // The encoder returns a negative number on failure. Clamping it to 0 gives an empty packet
  // instead of a huge size after the cast.
  packet.resize(static_cast<std::size_t>(std::max(size, 0)));
  return packet;
}

// Builds a 32-byte record. The defaults leave bytes 7, 8 and 10 at zero, and the malformed cases
// set one of them to 1. Bytes 9 and 11 hold fixed values that the delivery test recognises.
Bytes gamepadRecord(std::uint8_t version, std::uint8_t player, std::uint8_t kind, std::uint8_t byte7 = 0,
                    std::uint8_t byte8 = 0, std::uint8_t byte10 = 0) {
  Bytes record{'Z', 'G', 'P', 'O', version, player, kind, byte7};
  record.resize(32, 0);
  record[8] = byte8;
  record[9] = 0x40;
  record[10] = byte10;
  record[11] = 0x20;
  return record;
}

// The receiver's handlers write here from its loop threads while the test reads, so both getters
// return a copy made under the lock.
struct Recorded {
  std::mutex mutex;
  std::vector<core::ZYLGamepadOutput> outputs;
  Reports states;

  Reports reported() {
    std::lock_guard guard(mutex);
    return states;
  }
  std::vector<core::ZYLGamepadOutput> delivered() {
    std::lock_guard guard(mutex);
    return outputs;
  }
};

// Public members: the record table below builds one fixture per case.
class StreamReceiverLoopsTest : public ::testing::Test {
 public:
  StreamReceiverLoopsTest() {
    ZYLStreamReceiver::Configuration configuration;
    configuration.trustStore = core::ZYLTrustStore::create("test.loops");
    configuration.permission = [] { return true; };
    // The handlers own the record through a shared pointer and do not refer to the fixture, so a
    // late report still has somewhere to go.
    configuration.outputHandler = [r = recorded](const core::ZYLGamepadOutput& output) {
      std::lock_guard guard(r->mutex);
      r->outputs.push_back(output);
    };
    configuration.stateHandler = [r = recorded](ZYLReceiverRuntimeState state, const std::string& text) {
      std::lock_guard guard(r->mutex);
      r->states.emplace_back(state, text);
    };
    receiver = ZYLStreamReceiver::create(std::move(configuration));
  }

  // Uses the fixture's current generation and replaces its sockets, so a test can change the
  // generation and install a second stream. Being an ASSERT in a helper, a failure ends this
  // function but not the calling test.
  void install(std::shared_ptr<core::ZYLSecureConnection> connection = nullptr,
               std::shared_ptr<core::ZYLVideoDecoder> decoder = nullptr,
               std::shared_ptr<core::ZYLOpusPlayer> player = nullptr) {
    receiver->beginStartup(generation, 0, std::nullopt);
    video = core::makeSharedSocket(ZYLStreamReceiver::makeUDPSocket(1 << 20));
    audio = core::makeSharedSocket(ZYLStreamReceiver::makeUDPSocket(1 << 18));
    ASSERT_TRUE(receiver->install(std::move(connection), nullptr, video, audio, std::move(decoder), nullptr,
                                  std::move(player), kToken, kKey, true, std::nullopt, generation));
  }

  // Call this after install: it copies the fixture's video socket and asks the receiver for the
  // keyring of the running generation, neither of which exists before.
  ZYLStreamReceiver::VideoTask videoTask(std::shared_ptr<core::ZYLVideoDecoder> decoder) {
    ZYLStreamReceiver::VideoTask task;
    task.socket = video;
    task.generation = generation;
    task.token = kToken;
    task.keyring = receiver->keyring(generation);
    task.encrypted = true;
    task.supportsReferenceInvalidation = true;
    task.renderTiming = std::make_shared<core::ZYLRenderTiming>();
    task.decoder = std::move(decoder);
    task.targetFPS = 60;
    return task;
  }

  TempKeychain keychain;
  std::shared_ptr<Recorded> recorded = std::make_shared<Recorded>();
  std::shared_ptr<ZYLStreamReceiver> receiver;
  UUID generation = uuid(7);
  core::ZYLSharedSocket video;
  core::ZYLSharedSocket audio;
  HostMediaSender host{{.token = kToken, .key = kKey, .sealed = true}};
};

TEST_F(StreamReceiverLoopsTest, VideoLoopDecodesSendsFeedbackAndReportsSilenceOnce) {
  // The test clock is in place before the loop starts, so the silence can later be produced by
  // moving time forward instead of waiting.
  platform::ScopedTestClock clock;
  const auto& sample = core::codecSamples()[0];
  ASSERT_EQ(sample.codec, 2);
  // Counted by the decoder's callback and read by the test thread, hence atomic.
  std::atomic<int> pictures{0};
  auto decoder = std::make_shared<core::ZYLVideoDecoder>(
      sample.codec, sample.width, sample.height, false, false, std::nullopt,
      [&pictures](platform::PixelBuffer, std::uint64_t) { ++pictures; });
  install(nullptr, decoder);
  receiver->startVideoTask(videoTask(decoder));

  HostSocket hostSocket;
  for (std::uint32_t id = 1; id <= 3; ++id) hostSocket.sendTo(video, host.video(sample.accessUnit, id, id * 1000ULL, 1));
  ASSERT_TRUE(eventually([&] { return pictures.load() == 3; }));
  // Feedback goes to wherever the video came from; unsealed without TLS.
  const auto ping = hostSocket.receive();
  // The test never records a feedback address itself, so the arrival of this datagram proves that
  // the loop took it from the incoming video.
  ASSERT_TRUE(ping);
  EXPECT_EQ(ping->size(), 32u);
  EXPECT_EQ((*ping)[5], 1);

  // Five seconds pass at once on the test clock; the loop notices at its next receive time-out,
  // which still takes real time.
  clock.advance(5s);
  ASSERT_TRUE(eventually([&] { return !recorded->reported().empty(); }));
  std::this_thread::sleep_for(1200ms);  // past another receive time-out
  EXPECT_EQ(recorded->reported(), (Reports{{ZYLReceiverRuntimeState::error, "The Host stopped sending video data"}}));
  EXPECT_TRUE(receiver->stop(std::nullopt, generation)) << "the stopped generation";
}

TEST_F(StreamReceiverLoopsTest, ARejectingDecoderStopsTheStreamAndReportsToTheDesktopState) {
  // Codec 1 names no decoder: every frame is refused.
  auto decoder = std::make_shared<core::ZYLVideoDecoder>(1, 640, 360, false, false, std::nullopt,
                                                         [](platform::PixelBuffer, std::uint64_t) {});
  install(nullptr, decoder);
  // A second record, apart from the fixture's, makes it visible which of the two state handlers
  // received the report.
  auto desktopReports = std::make_shared<Recorded>();
  auto task = videoTask(decoder);
  task.desktopState = [desktopReports](ZYLReceiverRuntimeState state, const std::string& text) {
    std::lock_guard guard(desktopReports->mutex);
    desktopReports->states.emplace_back(state, text);
  };
  receiver->startVideoTask(std::move(task));

  HostSocket hostSocket;
  const Bytes notAFrame(2000, 0x11);
  // Four frames are sent although one report is expected. The wait afterwards gives further
  // refusals the time to show up as repeated reports.
  for (std::uint32_t id = 1; id <= 4; ++id) hostSocket.sendTo(video, host.video(notAFrame, id, id * 1000ULL, 1));
  ASSERT_TRUE(eventually([&] { return !desktopReports->reported().empty(); }));
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(desktopReports->reported(),
            (Reports{{ZYLReceiverRuntimeState::error, "The video decoder rejected the incoming stream"}}));
  EXPECT_TRUE(recorded->reported().empty());
}

TEST(AudioPipeline, PlaysOnlyPacketsOfAcceptableLengthOnce) {
  HostMediaSender host({.token = kToken, .key = kKey, .sealed = true});
  // Drives the pipeline directly, without socket or thread, so each datagram has been dealt with
  // when receive() returns.
  core::ZYLAudioPipeline pipeline({.token = kToken, .keyring = core::ZYLMediaKeyring::create(kKey), .encrypted = true});
  std::vector<std::uint16_t> played;
  const auto play = [&](const core::ZYLMediaDatagram& packet) {
    played.push_back(packet.audioSamplesPerChannel);
    return true;
  };
  const Bytes packet = opusPacket(960);
  // The packet is the same each time and only the stated length changes. At 48 kHz, 120 samples
  // are 2.5 ms and 5760 are 120 ms, the shortest and longest durations of an Opus packet, so 119
  // and 5761 fall just outside.
  for (std::uint16_t samples : {119, 120, 5760, 5761}) {
    for (const auto& datagram : host.audio(packet, samples, 1000)) pipeline.receive(datagram, play);
  }
  EXPECT_EQ(played, (std::vector<std::uint16_t>{120, 5760}));

  // The datagrams are kept so that exactly the same bytes can be given twice. The first pass adds
  // one 960 to the list and the second adds nothing.
  const auto again = host.audio(packet, 960, 2000);
  for (const auto& datagram : again) pipeline.receive(datagram, play);
  for (const auto& datagram : again) pipeline.receive(datagram, play);
  HostMediaSender clear({.token = kToken, .key = kKey, .sealed = false});
  for (const auto& datagram : clear.audio(packet, 960, 3000)) pipeline.receive(datagram, play);
  EXPECT_EQ(played, (std::vector<std::uint16_t>{120, 5760, 960})) << "replays and unsealed datagrams are dropped";

  // This pipeline accepts unsealed datagrams, so the missing decoder is the one reason left for
  // taking nothing.
  core::ZYLAudioPipeline refusing({.token = kToken, .encrypted = false, .playerDecodesOpus = false});
  for (const auto& datagram : clear.audio(packet, 960, 4000)) refusing.receive(datagram, play);
  EXPECT_EQ(played.size(), 3u) << "a player without a decoder takes nothing";
}

TEST_F(StreamReceiverLoopsTest, AudioLoopPlaysOnlyWhatTheDesktopHostSent) {
  auto output = std::make_shared<platform::NullAudioOutput>(2, platform::NullAudioOutput::Clock::manual);
  auto player = std::make_shared<core::ZYLOpusPlayer>(2, false, true, output);
  install(nullptr, nullptr, player);
  ZYLStreamReceiver::AudioTask task;
  task.socket = audio;
  task.generation = generation;
  task.token = kToken;
  task.keyring = receiver->keyring(generation);
  task.encrypted = true;
  task.player = player;
  task.desktopAddress = htonl(INADDR_LOOPBACK);
  receiver->startAudioTask(task);

  const Bytes packet = opusPacket(960);
  HostSocket stranger("127.0.0.2");
  for (int i = 0; i < 6; ++i) {
    // These packets are sealed with the right key and token and differ from the host's in their
    // source address alone, so authentication cannot be what rejects them.
    stranger.sendTo(audio, host.audio(packet, 960, 1000 + static_cast<std::uint64_t>(i) * 20'000));
    std::this_thread::sleep_for(20ms);
  }
  // Gives the loop time to handle the last packet, since the check for zero frames would otherwise
  // pass too early.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(player->playbackSnapshot().framesWritten, 0u);

  HostSocket hostSocket;
  for (int i = 0; i < 6; ++i) {
    // The times start at 200'000, beyond the stranger's last one of 1000 + 5 * 20'000 = 101'000.
    hostSocket.sendTo(audio, host.audio(packet, 960, 200'000 + static_cast<std::uint64_t>(i) * 20'000));
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(eventually([&] { return player->playbackSnapshot().framesWritten > 0; }));
}

TEST_F(StreamReceiverLoopsTest, MutingBeforeAStreamStartsItsPlayerSilent) {
  receiver->setAudioMuted(true);
  auto output = std::make_shared<platform::NullAudioOutput>(2, platform::NullAudioOutput::Clock::manual);
  // No audio task is started, so it is install that must pass the earlier mute on to the new
  // player.
  install(nullptr, nullptr, std::make_shared<core::ZYLOpusPlayer>(2, false, true, output));
  EXPECT_EQ(output->volume(), 0.0f);
  receiver->setAudioMuted(false);
  EXPECT_EQ(output->volume(), 1.0f);
}

class StreamReceiverGamepadTest : public StreamReceiverLoopsTest {
 public:
  // The connection must exist before install, and the output task starts last because it is tied
  // to the installed generation.
  void SetUp() override {
    pair = connectPair(peers);
    install(pair.client);
    receiver->startGamepadOutputTask(pair.client, generation);
  }

  TlsPeers peers;
  ConnectedPair pair;
};

TEST_F(StreamReceiverGamepadTest, ARecordSplitAcrossReadsIsDeliveredOnce) {
  const Bytes record = gamepadRecord(3, 2, 1);
  const Bytes second = gamepadRecord(3, 1, 5);
  // The 32 bytes arrive as 10, 12 and 10, with pauses so that the reader sees them apart. The last
  // send adds a whole second record, 42 bytes in all, so the reader must both keep a partial
  // record and split what follows it.
  pair.server->send(core::ByteView(record).subspan(0, 10));
  std::this_thread::sleep_for(50ms);
  pair.server->send(core::ByteView(record).subspan(10, 12));
  std::this_thread::sleep_for(50ms);
  Bytes rest(record.begin() + 22, record.end());
  rest.insert(rest.end(), second.begin(), second.end());  // the next record right behind it
  pair.server->send(rest);
  ASSERT_TRUE(eventually([&] { return recorded->delivered().size() == 2; }));
  const auto outputs = recorded->delivered();
  EXPECT_EQ(outputs[0].playerID, 2);
  EXPECT_EQ(outputs[0].kind, core::ZYLGamepadOutputKind::rumble);
  // Bytes 8 and 9 are 0x00 and 0x40, read with the high byte first: 0x0040. Bytes 10 and 11 give
  // 0x0020 in the same way.
  EXPECT_EQ(outputs[0].first, 0x0040);
  EXPECT_EQ(outputs[0].second, 0x0020);
  EXPECT_EQ(outputs[1].kind, core::ZYLGamepadOutputKind::playerLEDs);
  EXPECT_TRUE(recorded->reported().empty());
}

TEST_F(StreamReceiverGamepadTest, UserExitReachesTheHostAndEndsTheReaderQuietly) {
  EXPECT_EQ(receiver->stopByUser(), generation);
  // The message arrives although the stream is being stopped, so it has to be sent before the
  // connection is closed.
  EXPECT_EQ(pair.server->receiveExactly(16, 5s), core::ZYLSessionControl::userExit(kToken));
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(recorded->reported().empty());
  EXPECT_FALSE(receiver->isControlRunning(pair.client));
}

TEST(StreamReceiverGamepadRecords, AMalformedRecordOrACloseEndsTheStreamOnce) {
  struct Case {
    const char* name;
    Bytes bytes;  // empty: the host closes the connection
  };
  // Each record has one field off. Player 5 and kind 6 lie just above the accepted values, 0 just
  // below. In the two rgb rows, byte 8 or byte 10 is 1 where kind 2 needs zero.
  const Case cases[] = {
      {"version 2", gamepadRecord(2, 1, 1)},      {"player 0", gamepadRecord(3, 0, 1)},
      {"player 5", gamepadRecord(3, 5, 1)},       {"kind 0", gamepadRecord(3, 1, 0)},
      {"kind 6", gamepadRecord(3, 1, 6)},         {"byte 7", gamepadRecord(3, 1, 1, 1)},
      {"rgb byte 8", gamepadRecord(3, 1, 2, 0, 1)}, {"rgb byte 10", gamepadRecord(3, 1, 2, 0, 0, 1)},
      {"closed", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The empty TestBody makes the fixture a type that can be created by hand, one for each row.
    // SetUp is then called directly, because the framework does that just for registered tests.
    struct Fixture : StreamReceiverGamepadTest {
      void TestBody() override {}
    } fixture;
    fixture.SetUp();
    if (c.bytes.empty()) {
      fixture.pair.server->close();
    } else {
      fixture.pair.server->send(c.bytes);
    }
    ASSERT_TRUE(eventually([&] { return !fixture.recorded->reported().empty(); }));
    // Leaves time for a second report, which the comparison with the full list would then reveal.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(fixture.recorded->reported(),
              (Reports{{ZYLReceiverRuntimeState::error, "The Host control connection closed"}}));
    EXPECT_TRUE(fixture.recorded->delivered().empty());
  }
}

TEST_F(StreamReceiverLoopsTest, UserExitOfAPlainHostIsAFeedbackDatagram) {
  install();
  HostSocket hostSocket;
  EXPECT_EQ(receiver->stopByUser(), generation);
  // The stream is stopped and its generation returned even though there was no address to send the
  // exit message to.
  EXPECT_FALSE(hostSocket.receive()) << "no feedback target yet";

  generation = uuid(9);
  install();
  // Stands in for the video loop, which is not running here and would otherwise learn the address
  // from the first datagram.
  receiver->recordFeedbackAddress(hostSocket.address(), hostSocket.addressLength());
  EXPECT_EQ(receiver->stopByUser(), generation);
  EXPECT_EQ(hostSocket.receive(), core::ZYLSessionControl::userExit(kToken));
  EXPECT_FALSE(receiver->stop(std::nullopt, uuid(8)));
}

TEST_F(StreamReceiverLoopsTest, UserExitWithNothingRunningReturnsAFreshGeneration) {
  const auto first = receiver->stopByUser();
  const auto second = receiver->stopByUser();
  // With nothing to stop there is still a generation to return, and it must be neither empty nor
  // the same twice, so a caller cannot confuse two such calls.
  EXPECT_NE(first, second);
  EXPECT_NE(first, UUID{});
}

}  // namespace
}  // namespace zyl::test
