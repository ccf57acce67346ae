#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

#include "smart-client/session/smart_session.hpp"
#include "smart-client/session/tests/session_harness.hpp"

namespace zyl::smart {
namespace {

using namespace std::chrono_literals;
using test::Json;
using test::Recorder;
using test::SessionHarness;

long callsStartingWith(const std::vector<std::string>& calls, const std::string& prefix) {
  return std::count_if(calls.begin(), calls.end(), [&](const auto& call) { return call.rfind(prefix, 0) == 0; });
}

using Established = test::EstablishedSession;

TEST(SmartSessionStreams, KindsOpenOnlyInTheirStates) {
  SessionHarness harness;
  Recorder recorder;
  const auto session = harness.make(recorder);
  EXPECT_EQ(test::failureWord([&] { session->openStream("control"); }), "rtc_stream");
  harness.emit(harness.lastPeer(), R"({"event":"ready"})");
  ASSERT_TRUE(recorder.waitForName("ready"));

  for (const char* kind : {"callback", "extension", "media-control", "input", "video"})
    EXPECT_EQ(test::failureWord([&] { session->openStream(kind); }), "rtc_stream") << kind;
  EXPECT_EQ(callsStartingWith(harness.calls(harness.lastPeer()), "open"), 0);

  // Before the binding only the control stream sends.
  const auto control = session->openStream("control");
  const std::uint8_t hello[] = {'h', 'i'};
  EXPECT_EQ(control->write(hello), 2);
  const auto calls = harness.calls(harness.lastPeer());
  ASSERT_EQ(callsStartingWith(calls, "open control "), 1);
  const std::string id = calls.back().substr(std::string("write ").size(), 32);
  EXPECT_EQ(calls.back(), "write " + id + " 2");
  EXPECT_NE(std::find(calls.begin(), calls.end(), "open control " + id), calls.end());
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);

  harness.script("write", 0);
  EXPECT_EQ(control->write(hello), 0);
  harness.script("write", -1);
  EXPECT_EQ(control->write(hello), -1);
  session->close();
  ASSERT_TRUE(recorder.waitForName("closed:rtc_closed"));
  EXPECT_FALSE(control->current());
}

TEST(SmartSessionStreams, OtherKindsNeedPermissionToOpenAndToSend) {
  std::atomic<bool> allowed = true;
  SessionHarness::Options options;
  options.permission = [&] { return allowed.load(); };
  Established setup(options);
  const auto callback = setup.session->openStream("callback");
  const std::uint8_t byte[] = {7};
  EXPECT_EQ(callback->write(byte), 1);
  allowed = false;
  EXPECT_EQ(callback->write(byte), -1);
  EXPECT_EQ(test::failureWord([&] { setup.session->openStream("extension"); }), "rtc_stream");
  allowed = true;

  setup.harness.emit(setup.peer, R"({"event":"recovering"})");
  ASSERT_TRUE(setup.recorder.waitForName("recovering"));
  EXPECT_EQ(test::failureWord([&] { setup.session->openStream("media-control"); }), "rtc_stream");

  setup.harness.script("open", 0);
  setup.harness.emit(setup.peer, R"({"event":"recovered"})");
  ASSERT_TRUE(setup.recorder.waitForName("recovered"));
  EXPECT_EQ(test::failureWord([&] { setup.session->openStream("media-control"); }), "rtc_stream");
  // The refused channel is asked to close again.
  EXPECT_EQ(callsStartingWith(setup.harness.calls(setup.peer), "close_stream"), 1);
}

TEST(SmartSessionStreams, IncomingStreamIdsMustBeThirtyTwoLowerCaseHexDigits) {
  const struct {
    std::string id;
    bool accepted;
  } cases[] = {
      {std::string(32, '7'), true},
      {std::string(31, 'a') + "b", true},
      {std::string(31, 'a'), false},
      {std::string(33, 'a'), false},
      {std::string(31, 'a') + "B", false},
      {std::string(31, 'a') + "g", false},
  };
  for (const auto& c : cases) {
    SessionHarness harness;
    Recorder recorder;
    const auto session = harness.make(recorder);
    harness.emit(harness.lastPeer(), R"({"event":"stream_open","kind":"control","incoming":true,"id":")" + c.id + "\"}");
    ASSERT_TRUE(recorder.waitFor([](const auto& names) { return !names.empty(); }));
    EXPECT_EQ(recorder.names().front(), c.accepted ? "stream_open" : "closed:invalid_contract") << c.id;
    EXPECT_EQ(recorder.streams().size(), c.accepted ? 1u : 0u) << c.id;
    session->close();
    ASSERT_TRUE(recorder.waitForName("closed:rtc_closed"));
  }
}

TEST(SmartSessionStreams, IncomingInputAndOwnStreamsBecomeNoStream) {
  SessionHarness harness;
  Recorder recorder;
  const auto session = harness.make(recorder);
  const std::string id(32, '1');
  harness.emit(harness.lastPeer(), R"({"event":"stream_open","kind":"input","incoming":true,"id":")" + id + "\"}");
  harness.emit(harness.lastPeer(), R"({"event":"stream_open","kind":"control","incoming":false,"id":")" + id + "\"}");
  ASSERT_TRUE(recorder.waitFor([](const auto& names) { return names.size() == 2; }));
  EXPECT_TRUE(recorder.streams().empty());
  // A chunk for a stream the session does not hold closes it.
  const auto callbacks = harness.callbacks(harness.lastPeer());
  const std::uint8_t byte[] = {1};
  callbacks.stream(callbacks.owner, id.c_str(), byte, 1);
  ASSERT_TRUE(recorder.waitForName("closed:rtc_closed"));
  EXPECT_EQ(recorder.names()[2], "closed:invalid_contract");
}

TEST(SmartSessionStreams, IncomingChunksReachTheStreamAndItsCloseEndsIt) {
  SessionHarness harness;
  Recorder recorder;
  const auto session = harness.make(recorder);
  const std::string id(32, 'c');
  harness.emit(harness.lastPeer(), R"({"event":"stream_open","kind":"extension","incoming":true,"id":")" + id + "\"}");
  const auto callbacks = harness.callbacks(harness.lastPeer());
  ASSERT_TRUE(recorder.waitForName("stream_open"));
  const std::uint8_t bytes[] = {1, 2, 3};
  callbacks.stream(callbacks.owner, id.c_str(), bytes, 3);
  const auto stream = recorder.streams().at(0);
  std::uint8_t into[8];
  std::int64_t read = 0;
  for (int i = 0; i < 2000 && read == 0; ++i) {
    read = stream->read(into);
    if (read == 0) std::this_thread::sleep_for(1ms);
  }
  EXPECT_EQ(read, 3);
  harness.emit(harness.lastPeer(), R"({"event":"stream_closed","id":")" + id + "\"}");
  ASSERT_TRUE(recorder.waitForName("stream_closed"));
  EXPECT_FALSE(stream->current());
  EXPECT_EQ(callsStartingWith(harness.calls(harness.lastPeer()), "close_stream"), 0);
}

TEST(SmartSessionStreams, BytesStillOnTheirWayToAStreamClosedHereAreDropped) {
  SessionHarness harness;
  Recorder recorder;
  const auto session = harness.make(recorder);
  const std::string id(32, 'd');
  harness.emit(harness.lastPeer(), R"({"event":"stream_open","kind":"control","incoming":true,"id":")" + id + "\"}");
  ASSERT_TRUE(recorder.waitForName("stream_open"));
  const auto stream = recorder.streams().at(0);
  // The peer wrote before it heard of the close: its bytes end nothing.
  stream->close();
  const auto callbacks = harness.callbacks(harness.lastPeer());
  const std::uint8_t bytes[] = {1, 2, 3};
  callbacks.stream(callbacks.owner, id.c_str(), bytes, 3);
  harness.emit(harness.lastPeer(), R"({"event":"stream_closed","id":")" + id + "\"}");
  ASSERT_TRUE(recorder.waitForName("stream_closed"));
  EXPECT_EQ(recorder.names(), (std::vector<std::string>{"stream_open", "stream_closed"}));
  std::uint8_t into[8];
  EXPECT_EQ(stream->read(into), -1);
}

TEST(SmartSessionStreams, TheHundredTwentyNinthStreamIsRefusedWithoutALibraryCall) {
  SessionHarness harness;
  Recorder recorder;
  const auto session = harness.make(recorder);
  harness.emit(harness.lastPeer(), R"({"event":"ready"})");
  ASSERT_TRUE(recorder.waitForName("ready"));
  std::vector<std::shared_ptr<ZYLSmartByteStream>> streams;
  for (int i = 0; i < 128; ++i) streams.push_back(session->openStream("control"));
  // A stream closed by the application still counts until the peer confirms.
  streams.front()->close();
  EXPECT_EQ(test::failureWord([&] { session->openStream("control"); }), "rtc_stream_limit");
  EXPECT_EQ(callsStartingWith(harness.calls(harness.lastPeer()), "open"), 128);

  // So does one the peer opens.
  harness.emit(harness.lastPeer(),
               R"({"event":"stream_open","kind":"control","incoming":true,"id":")" + std::string(32, 'e') + "\"}");
  ASSERT_TRUE(recorder.waitForName("closed:rtc_closed"));
  const auto names = recorder.names();
  EXPECT_EQ(names.at(names.size() - 2), "closed:invalid_contract");
  for (const auto& stream : streams) EXPECT_FALSE(stream->current());
}

TEST(SmartSessionMedia, InputPacketsAreBoundedBothWays) {
  std::mutex lock;
  std::vector<std::size_t> received;
  SessionHarness::Options options;
  options.outputs.input = [&](platform::Bytes packet) {
    const std::lock_guard hold(lock);
    received.push_back(packet.size());
  };
  Established setup(options);
  const platform::Bytes largest(1'200, 1);
  const platform::Bytes over(1'201, 1);
  EXPECT_TRUE(setup.session->sendInput(largest));
  EXPECT_FALSE(setup.session->sendInput(over));
  EXPECT_FALSE(setup.session->sendInput({}));
  EXPECT_EQ(callsStartingWith(setup.harness.calls(setup.peer), "input"), 1);
  setup.harness.script("input", 0);
  EXPECT_FALSE(setup.session->sendInput(largest));

  const auto callbacks = setup.harness.callbacks(setup.peer);
  for (const auto* packet : {&largest, &over}) callbacks.input_packet(callbacks.owner, packet->data(), packet->size());
  const std::lock_guard hold(lock);
  EXPECT_EQ(received, std::vector<std::size_t>{1'200});
}

TEST(SmartSessionMedia, PcmIsConvertedAndHandedOverInBlocksOf480Frames) {
  Established setup;
  const struct {
    std::size_t count;
    long calls;
  } sizes[] = {{960, 1}, {7'680, 8}, {1'000, 0}, {0, 0}, {8'640, 0}};
  for (const auto& size : sizes) {
    const auto before = callsStartingWith(setup.harness.calls(setup.peer), "audio 480 ");
    const std::vector<float> samples(size.count, 0.25F);
    setup.session->submitPCM(samples, 0);
    EXPECT_EQ(callsStartingWith(setup.harness.calls(setup.peer), "audio 480 ") - before, size.calls) << size.count;
  }

  // The double records each block's capture time, first and last sample.
  const struct {
    float first;
    float last;
    std::string recorded;
  } samples[] = {
      {1.5F, 0.5F, "32767 16384"},
      {std::numeric_limits<float>::quiet_NaN(), -2.0F, "0 -32767"},
      {-1.0F, std::numeric_limits<float>::infinity(), "-32767 0"},
  };
  for (const auto& c : samples) {
    std::vector<float> block(960, 0.0F);
    block.front() = c.first;
    block.back() = c.last;
    setup.session->submitPCM(block, 0);
    const auto last = setup.harness.calls(setup.peer).back();
    EXPECT_EQ(last.substr(last.size() - c.recorded.size()), c.recorded) << last;
  }
}

TEST(SmartSessionMedia, EachBlockCarriesTheLibrarysClock) {
  Established setup;
  setup.session->submitPCM(std::vector<float>(1'920, 0.0F), 99.0);
  const auto calls = setup.harness.calls(setup.peer);
  ASSERT_GE(calls.size(), 2u);
  const auto timeOf = [](const std::string& call) { return std::stoll(call.substr(std::string("audio 480 ").size())); };
  EXPECT_LT(timeOf(calls[calls.size() - 2]), timeOf(calls.back()));
}

TEST(SmartSessionMedia, NothingPassesUnlessPermitted) {
  SessionHarness harness;
  Recorder recorder;
  const auto session = harness.make(recorder);
  bool completed = false;
  session->submitVideo(platform::PixelBuffer::create(platform::kPixelFormatBGRA, 16, 16), [&] { completed = true; });
  EXPECT_TRUE(completed);
  session->submitPCM(std::vector<float>(960, 0.0F), 0);
  zyl_webrtc_encoded encoded{};
  EXPECT_FALSE(session->encoded(encoded));
  zyl_webrtc_frame decoded{};
  EXPECT_FALSE(session->decoded(decoded));
  EXPECT_FALSE(session->sendInput(platform::Bytes(4, 0)));
  session->droppedEncoding(5, 6);
  EXPECT_EQ(harness.calls(harness.lastPeer()), (std::vector<std::string>{"create", "drop_encoded 5 6"}));
}

TEST(SmartSessionMedia, FirstAcceptedEncodedFrameIsReportedOnce) {
  Established setup;
  const std::uint8_t data[] = {0, 0, 1};
  zyl_webrtc_encoded frame{data, 3, 90, 10, 1, 0};
  setup.harness.script("encoded_frame", 0);
  EXPECT_FALSE(setup.session->encoded(frame));
  setup.harness.script("encoded_frame", 1);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(setup.session->encoded(frame));
  ASSERT_TRUE(setup.recorder.waitForName("native_frame"));
  EXPECT_TRUE(setup.session->hasProducedFrame());
  std::this_thread::sleep_for(30ms);
  const auto names = setup.recorder.names();
  EXPECT_EQ(std::count(names.begin(), names.end(), "native_frame"), 1);
  EXPECT_EQ(setup.recorder.events().back().dump(), R"({"event":"native_frame"})");
}

TEST(SmartSessionMedia, ReceivedVideoAndAudioReachTheOutputs) {
  std::mutex lock;
  std::vector<std::uint64_t> times;
  std::vector<std::size_t> audio;
  SessionHarness::Options options;
  options.outputs.video = [&](const platform::PixelBuffer& image, std::uint64_t time) {
    const std::lock_guard hold(lock);
    if (image.width() == 8) times.push_back(time);
  };
  options.outputs.audio = [&](std::vector<std::int16_t> samples) {
    const std::lock_guard hold(lock);
    audio.push_back(samples.size());
  };
  options.outputs.delay = [] { return std::uint16_t{40}; };
  Established setup(options);
  const auto callbacks = setup.harness.callbacks(setup.peer);
  EXPECT_EQ(callbacks.playout_delay_ms(callbacks.owner), 40);

  auto image = platform::PixelBuffer::create(platform::kPixelFormatBGRA, 8, 8);
  zyl_webrtc_frame frame{&image, 8, 8, -5, 0, nullptr, nullptr, nullptr, 0};
  callbacks.video_output(callbacks.owner, &frame);
  frame.capture_us = 1'234;
  callbacks.video_output(callbacks.owner, &frame);
  frame.native_texture = nullptr;
  callbacks.video_output(callbacks.owner, &frame);
  EXPECT_TRUE(setup.session->hasReceivedFrame());

  const std::vector<std::int16_t> pcm(2 * 481, 1);
  for (std::uint32_t frames : {1u, 480u, 481u, 0u}) callbacks.audio_output(callbacks.owner, pcm.data(), frames, 0);

  const std::lock_guard hold(lock);
  EXPECT_EQ(times, (std::vector<std::uint64_t>{0, 1'234}));
  EXPECT_EQ(audio, (std::vector<std::size_t>{2, 960}));
}

TEST(SmartSessionMedia, LentImageCompletesOnceAfterTheLibraryReleasesIt) {
  Established setup;
  std::atomic<int> completions = 0;
  std::atomic<bool> onOtherThread = false;
  const auto submitter = std::this_thread::get_id();
  setup.harness.script("video_hold", 1);
  setup.session->submitVideo(platform::PixelBuffer::create(platform::kPixelFormatBGRA, 16, 16), [&] {
    onOtherThread = std::this_thread::get_id() != submitter;
    ++completions;
  });
  EXPECT_EQ(completions, 0) << "the library still holds the image";
  setup.harness.releaseHeldVideo();
  EXPECT_EQ(completions, 1);
  EXPECT_TRUE(onOtherThread);
  EXPECT_EQ(callsStartingWith(setup.harness.calls(setup.peer), "video "), 1);
  setup.harness.script("video_hold", 0);

  // Kept by nobody else, the image completes before submitVideo returns.
  setup.harness.script("video", 0);
  int refused = 0;
  setup.session->submitVideo(platform::PixelBuffer::create(platform::kPixelFormatBGRA, 16, 16), [&] { ++refused; });
  EXPECT_EQ(refused, 1);
}

TEST(SmartFrameLease, RecordCarriesTheImageAndUnmatchedReleasesDoNothing) {
  int completions = 0;
  auto lease = ZYLSmartFrameLease::make(platform::PixelBuffer::create(platform::kPixelFormatBGRA, 32, 16),
                                        [&] { ++completions; });
  auto record = lease->frame(-3, 7, 9);
  EXPECT_EQ(record.width, 32);
  EXPECT_EQ(record.height, 16);
  EXPECT_EQ(record.capture_us, -3);
  EXPECT_EQ(record.lifetime, nullptr);
  record.lifetime = lease.get();
  record.release(record.lifetime);
  record.retain(record.lifetime);
  record.retain(record.lifetime);
  lease.reset();
  record.release(record.lifetime);
  EXPECT_EQ(completions, 0);
  record.release(record.lifetime);
  EXPECT_EQ(completions, 1);
  record.retain(nullptr);
  record.release(nullptr);
}

}  // namespace
}  // namespace zyl::smart
