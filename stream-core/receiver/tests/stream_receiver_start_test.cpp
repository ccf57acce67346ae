// Native stream starts against a fake host in a second process: mutual TLS
// (and plain TCP for Android hosts), the handshake, refusals, time limits,
// and the stream running end to end.
#include <dirent.h>

#include <chrono>
#include <future>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "platform/keychain.hpp"
#include "stream-core/protocol/capability.hpp"
#include "stream-core/protocol/device_codec_capabilities.hpp"
#include "stream-core/protocol/hello.hpp"
#include "stream-core/receiver/tests/stream_receiver_test_support.hpp"
#include "stream-core/protocol/tests/support/thrown_error.hpp"
#include "tests/support/child_process.hpp"

namespace zyl::test {
namespace {

using namespace std::chrono_literals;
using core::UUID;
using core::ZYLReceiverRuntimeState;
using core::ZYLStreamReceiver;
using core::ZYLStreamReceiverError;
using Reports = std::vector<std::pair<ZYLReceiverRuntimeState, std::string>>;

constexpr std::uint64_t kToken = 0x0A0B0C0D0E0F1011;

std::size_t openDescriptors() {
  std::size_t count = 0;
  if (DIR* directory = ::opendir("/proc/self/fd")) {
    while (::readdir(directory) != nullptr) ++count;
    ::closedir(directory);
  }
  return count;
}

std::string hex(const core::Bytes& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (auto byte : bytes) {
    out.push_back(digits[byte >> 4]);
    out.push_back(digits[byte & 15]);
  }
  return out;
}

std::string helloHex(core::ZYLHello::Fields fields) { return hex(core::ZYLHello(fields).encoded()); }

// The fake host process and everything it printed.
class FakeHost {
 public:
  FakeHost(const std::vector<std::string>& arguments) : process_(ZYL_FAKE_HOST, arguments) {
    while (const auto line = next(20s)) {
      if (line->starts_with("fingerprint ")) fingerprint = line->substr(12);
      if (line->starts_with("port ")) {
        port = static_cast<std::uint16_t>(std::stoi(line->substr(5)));
        return;
      }
    }
    ADD_FAILURE() << "the fake host did not listen";
  }

  // Reads until a line starting with `prefix` arrives; that line.
  std::optional<std::string> waitFor(const std::string& prefix, std::chrono::milliseconds limit = 20s) {
    for (const auto& line : lines) {
      if (line.starts_with(prefix)) return line;
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      const auto line = next(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()));
      if (!line) return std::nullopt;
      if (line->starts_with(prefix)) return line;
    }
    return std::nullopt;
  }
  std::optional<int> wait(std::chrono::milliseconds limit) { return process_.wait(limit); }

  std::uint16_t port = 0;
  std::string fingerprint;
  std::vector<std::string> lines;

 private:
  std::optional<std::string> next(std::chrono::milliseconds limit) {
    auto line = process_.readLine(limit);
    if (line) lines.push_back(*line);
    return line;
  }

  ChildProcess process_;
};

struct Delivered {
  std::mutex mutex;
  std::vector<std::uint64_t> frames;  // timestamps
  std::vector<core::ZYLStreamStatistics> statistics;
  Reports states;

  std::size_t frameCount() {
    std::lock_guard guard(mutex);
    return frames.size();
  }
  std::size_t statisticsCount() {
    std::lock_guard guard(mutex);
    return statistics.size();
  }
  Reports reported() {
    std::lock_guard guard(mutex);
    return states;
  }
};

core::ZYLReceiverMediaCapabilities everything() {
  core::ZYLReceiverMediaCapabilities caps;
  caps.h264Supported = caps.hevcSupported = caps.av1Supported = caps.avc444Supported = caps.hdrSupported = true;
  caps.displayWidth = 3840;
  caps.displayHeight = 2160;
  caps.maximumRefreshRate = 120;
  caps.maximumAudioChannels = 8;
  return caps;
}

class StreamReceiverStartTest : public ::testing::Test {
 protected:
  // A receiver that pins the host's key, as a paired device's would be.
  std::shared_ptr<ZYLStreamReceiver> receiverFor(const std::string& hostFingerprint,
                                                 core::ZYLReceiverMediaCapabilities caps = everything()) {
    ZYLStreamReceiver::Configuration configuration;
    configuration.identity = player;
    configuration.trustStore = core::ZYLTrustStore::create("test.start");
    configuration.mediaCapabilities = caps;
    configuration.trustPolicy = core::ZYLPeerTrustPolicy::local([hostFingerprint](const std::string& fingerprint) {
      if (fingerprint != hostFingerprint) throw core::ZYLSecureTransportError::peerRejected();
    });
    configuration.permission = [] { return true; };
    configuration.frameHandler = [d = delivered](const core::ZYLVideoFrame::Ptr& frame) {
      std::lock_guard guard(d->mutex);
      d->frames.push_back(frame->timestampMicros);
    };
    configuration.statisticsHandler = [d = delivered](const core::ZYLStreamStatistics& statistics) {
      std::lock_guard guard(d->mutex);
      d->statistics.push_back(statistics);
    };
    configuration.stateHandler = [d = delivered](ZYLReceiverRuntimeState state, const std::string& text) {
      std::lock_guard guard(d->mutex);
      d->states.emplace_back(state, text);
    };
    return ZYLStreamReceiver::create(std::move(configuration));
  }

  std::vector<std::string> tlsArguments(std::vector<std::string> options) {
    std::vector<std::string> arguments{"tls", (identities.path() / "host").string(), "test.host",
                                       player->fingerprint()};
    arguments.insert(arguments.end(), options.begin(), options.end());
    return arguments;
  }

  core::ZYLIncomingStreamRequest request(std::uint16_t port, std::string platform = "linux") {
    core::ZYLIncomingStreamRequest r;
    r.hostAddress = "127.0.0.1";
    r.enginePort = port;
    r.clientID = "host-1";
    r.hostPlatform = std::move(platform);
    r.transportToken = kToken;
    return r;
  }

  core::ZYLStreamPlaybackOptions options(bool videoOnly = false) {
    return {false, core::ZYLStreamPlaybackOptions::FramePacing::lowestLatency, 60, false, videoOnly};
  }

  TempKeychain keychain;
  TempFolder identities;
  std::shared_ptr<const core::ZYLDeviceIdentity> player = std::make_shared<const core::ZYLDeviceIdentity>(
      "test.player", platform::Keychain(identities.path() / "player"));
  std::shared_ptr<Delivered> delivered = std::make_shared<Delivered>();
};

std::int64_t frameTime(std::int64_t index, std::int64_t fps) { return 1'000'000 + index * 1'000'000 / fps; }

TEST_F(StreamReceiverStartTest, EachCodecStreamsEndToEndUntilTheUserEndsIt) {
  for (const std::uint8_t codec : {2, 3, 4}) {
    SCOPED_TRACE(testing::Message() << "codec " << int{codec});
    delivered = std::make_shared<Delivered>();
    FakeHost host(tlsArguments({"--codec", std::to_string(codec), "--seconds", "4"}));
    auto receiver = receiverFor(host.fingerprint);
    const auto generation = uuid(codec);
    receiver->start(request(host.port), options(), generation, std::nullopt, true);

    EXPECT_TRUE(host.waitFor("ready"));
    ASSERT_TRUE(eventually([&] { return delivered->frameCount() >= 10 && delivered->statisticsCount() >= 1; }));
    {
      std::lock_guard guard(delivered->mutex);
      std::set<std::uint64_t> sent;
      for (std::int64_t i = 1; i <= 400; ++i) sent.insert(static_cast<std::uint64_t>(frameTime(i, 30)));
      for (const auto timestamp : delivered->frames) EXPECT_TRUE(sent.contains(timestamp)) << timestamp;
      EXPECT_GT(delivered->statistics.back().measuredFramesPerSecond, 0);
    }
    EXPECT_EQ(delivered->reported(),
              (Reports{{ZYLReceiverRuntimeState::streaming, ZYLStreamReceiver::streamingText(codec, 1280, 720, 30)}}));
    EXPECT_TRUE(host.waitFor("ping"));
    EXPECT_TRUE(host.waitFor("timing startup"));
    EXPECT_TRUE(host.waitFor("performance"));
    EXPECT_TRUE(host.waitFor("network"));

    EXPECT_EQ(receiver->stopByUser(), generation);
    EXPECT_TRUE(host.waitFor("user-exit"));
    EXPECT_TRUE(host.waitFor("done"));
    EXPECT_EQ(delivered->reported().size(), 1u);
  }
}

TEST_F(StreamReceiverStartTest, AnHDRStreamStartsWithItsMetadata) {
  FakeHost host(tlsArguments({"--codec", "3", "--hdr", "--seconds", "2"}));
  auto receiver = receiverFor(host.fingerprint);
  receiver->start(request(host.port), options(), uuid(1), std::nullopt, true);
  EXPECT_TRUE(host.waitFor("ready"));
  receiver->stop();
}

TEST_F(StreamReceiverStartTest, AVideoOnlyStartAsksForNoAudio) {
  FakeHost host(tlsArguments({"--seconds", "1"}));
  auto receiver = receiverFor(host.fingerprint);
  receiver->start(request(host.port), options(true), uuid(1), std::nullopt, true);
  const auto line = host.waitFor("capability ");
  ASSERT_TRUE(line);
  const auto capability = core::ZYLCapability::parse(core::Bytes(
      [&] {
        core::Bytes bytes;
        for (std::size_t i = 11; i + 1 < line->size(); i += 2) bytes.push_back(static_cast<std::uint8_t>(std::stoi(line->substr(i, 2), nullptr, 16)));
        return bytes;
      }()));
  EXPECT_EQ(capability.version(), 3);
  EXPECT_EQ(capability.flags().rawValue & core::ZYLCapabilityFlags::audio.rawValue, 0);
  EXPECT_NE(capability.flags().rawValue & core::ZYLCapabilityFlags::udp.rawValue, 0);
  EXPECT_NE(capability.flags().rawValue & core::ZYLCapabilityFlags::separateAudioPort.rawValue, 0);
  EXPECT_EQ(capability.maximumDatagram(), 1400);
  receiver->stop();
}

TEST_F(StreamReceiverStartTest, RefusedHandshakesLeaveNothingBehind) {
  using Check = std::function<void(std::exception_ptr)>;
  const auto receiverError = [](ZYLStreamReceiverError::Case expected) -> Check {
    return [expected](std::exception_ptr error) {
      try {
        std::rethrow_exception(error);
      } catch (const ZYLStreamReceiverError& e) {
        EXPECT_EQ(e.kind(), expected);
      } catch (const std::exception& e) {
        ADD_FAILURE() << "unexpected " << e.what();
      }
    };
  };
  const auto protocolError = [](core::ZYLProtocolError::Case expected) -> Check {
    return [expected](std::exception_ptr error) {
      try {
        std::rethrow_exception(error);
      } catch (const core::ZYLProtocolError& e) {
        EXPECT_EQ(e.kind(), expected);
      } catch (const std::exception& e) {
        ADD_FAILURE() << "unexpected " << e.what();
      }
    };
  };
  const auto unsupported = receiverError(ZYLStreamReceiverError::Case::unsupportedFormat);
  auto limited = everything();
  limited.displayWidth = 1920;
  limited.displayHeight = 1080;
  limited.enforceVideoLimits = true;
  auto noHDR = everything();
  noHDR.hdrSupported = false;
  auto no444 = everything();
  no444.avc444Supported = false;
  auto stereo = everything();
  stereo.maximumAudioChannels = 2;

  struct Case {
    const char* name;
    std::vector<std::string> host;
    Check check;
    core::ZYLReceiverMediaCapabilities caps = everything();
    bool requireEncrypted = false;
    bool videoOnly = false;
    bool plain = false;
  };
  const Case cases[] = {
      {"key flag 2", {"--key-flag", "2"}, receiverError(ZYLStreamReceiverError::Case::invalidSecurityHeader)},
      {"clear media refused", {"--key-flag", "0"}, receiverError(ZYLStreamReceiverError::Case::invalidSecurityHeader),
       everything(), true},
      {"codec 1", {"--hello", helloHex({1280, 720, 30, 1, 2})}, unsupported},
      {"H.264 with HDR", {"--hello", helloHex({1280, 720, 30, 2, 2, false, true})}, unsupported},
      {"HEVC HDR without HDR", {"--codec", "3", "--hdr"}, unsupported, noHDR},
      {"4:4:4 HEVC", {"--hello", helloHex({1280, 720, 30, 3, 2, true})}, unsupported},
      {"4:4:4 H.264 unsupported", {"--hello", helloHex({1280, 720, 30, 2, 2, true})}, unsupported, no444},
      {"larger than the display", {"--hello", helloHex({3840, 2160, 30, 2, 2})}, unsupported, limited},
      {"8 channels to stereo, video only", {"--audio-channels", "8"}, unsupported, stereo, false, true},
      {"HDR block not starting with 0",
       {"--codec", "3", "--hdr", "--hdr-block", "01" + std::string(48, '0')},
       protocolError(core::ZYLProtocolError::Case::invalidHDRMetadata)},
      {"Android HEVC", {"--hello", helloHex({1280, 720, 30, 3, 2, false, false, true})}, unsupported, everything(),
       false, false, true},
      {"Android HDR", {"--hello", helloHex({1280, 720, 30, 2, 2, false, true, true})}, unsupported, everything(),
       false, false, true},
      {"Android without its flag", {"--hello", helloHex({1280, 720, 30, 2, 2})}, unsupported, everything(), false,
       false, true},
  };

  const auto run = [&](const Case& c) {
    auto arguments = c.plain ? std::vector<std::string>{"plain"} : tlsArguments({});
    arguments.insert(arguments.end(), c.host.begin(), c.host.end());
    FakeHost host(arguments);
    auto receiver = receiverFor(host.fingerprint, c.caps);
    const auto generation = uuid(3);
    std::exception_ptr error;
    try {
      receiver->start(request(host.port, c.plain ? "android" : "linux"), options(c.videoOnly), generation,
                      std::nullopt, c.requireEncrypted);
    } catch (...) {
      error = std::current_exception();
    }
    ASSERT_TRUE(error) << "started";
    c.check(error);
    EXPECT_TRUE(delivered->reported().empty());
    EXPECT_TRUE(receiver->stop(std::nullopt, generation)) << "the failed start is the one stopped last";
    EXPECT_TRUE(host.waitFor("closed"));
  };
  run(cases[0]);  // warms up the transport, whose runtime keeps descriptors of its own
  const auto baseline = openDescriptors();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    run(c);
    EXPECT_TRUE(eventually([&] { return openDescriptors() == baseline; }, 5s))
        << openDescriptors() << " descriptors, " << baseline << " before";
  }
}

TEST(StreamReceiverStreamingText, NamesCodecSizeAndRate) {
  EXPECT_EQ(ZYLStreamReceiver::streamingText(3, 2560, 1440, 120), "HEVC \u00B7 2560\u00D7" "1440 \u00B7 120 FPS");
  EXPECT_EQ(ZYLStreamReceiver::streamingText(4, 1920, 1080, 60), "AV1 \u00B7 1920\u00D7" "1080 \u00B7 60 FPS");
  EXPECT_EQ(ZYLStreamReceiver::streamingText(2, 1280, 720, 30), "H.264 \u00B7 1280\u00D7" "720 \u00B7 30 FPS");
}

TEST_F(StreamReceiverStartTest, AZeroTokenOrAnUnknownPlatformIsRefusedAtOnce) {
  auto receiver = receiverFor(std::string(64, 'a'));
  auto zero = request(1);
  zero.transportToken = 0;
  EXPECT_EQ(core::thrownError<ZYLStreamReceiverError>([&] { receiver->start(zero, options(), uuid(1), std::nullopt, false); }),
            ZYLStreamReceiverError::unsupportedFormat());
  EXPECT_EQ(core::thrownError<ZYLStreamReceiverError>([&] { receiver->start(request(1, "beos"), options(), uuid(2), std::nullopt, false); }),
            ZYLStreamReceiverError::unsupportedFormat());
  EXPECT_EQ(core::thrownError<ZYLStreamReceiverError>([&] { receiver->start(request(1, "ios"), options(), uuid(3), std::nullopt, false); }),
            ZYLStreamReceiverError::unsupportedFormat())
      << "a phone host without a native profile";
}

TEST_F(StreamReceiverStartTest, AnExpiredStartupLimitCancelsTheWaitForTheHello) {
  FakeHost warmUp(tlsArguments({"--no-hello", "--linger", "1"}));
  {
    auto receiver = receiverFor(warmUp.fingerprint);
    EXPECT_ANY_THROW(receiver->start(request(warmUp.port), options(), uuid(1), 0.3, true));
  }
  const auto baseline = openDescriptors();
  {
    FakeHost host(tlsArguments({"--no-hello"}));
    auto receiver = receiverFor(host.fingerprint);
    const auto began = std::chrono::steady_clock::now();
    EXPECT_ANY_THROW(receiver->start(request(host.port), options(), uuid(2), 0.5, true));
    EXPECT_LT(std::chrono::steady_clock::now() - began, 5s);
    EXPECT_TRUE(host.waitFor("capability"));
    EXPECT_TRUE(host.waitFor("closed"));
    EXPECT_FALSE(receiver->stop(std::nullopt, uuid(2))) << "the timer left nothing to stop";
  }
  EXPECT_TRUE(eventually([&] { return openDescriptors() == baseline; }, 5s));
  EXPECT_TRUE(delivered->reported().empty());
}

TEST_F(StreamReceiverStartTest, ANewerStartEndsTheOneStillWaiting) {
  FakeHost first(tlsArguments({"--no-hello"}));
  FakeHost second(tlsArguments({"--seconds", "3"}));
  ASSERT_EQ(first.fingerprint, second.fingerprint) << "one host identity";
  auto receiver = receiverFor(first.fingerprint);
  auto waiting = std::async(std::launch::async, [&] {
    receiver->start(request(first.port), options(), uuid(1), std::nullopt, true);
  });
  ASSERT_TRUE(first.waitFor("capability"));
  receiver->start(request(second.port), options(), uuid(2), std::nullopt, true);
  EXPECT_ANY_THROW(waiting.get());
  ASSERT_TRUE(eventually([&] { return delivered->frameCount() >= 5; }));
  EXPECT_TRUE(receiver->stop(std::nullopt, uuid(2))) << "the second stream still runs";
}

TEST_F(StreamReceiverStartTest, APhoneHostStreamsFromItsEnginePortUnderItsNativeProfile) {
  FakeHost host(tlsArguments({"--phone", "--seconds", "3"}));
  auto receiver = receiverFor(host.fingerprint);
  const core::ZYLDeviceCodecProfile profile{1280, 720, 30, 8, 20'000'000, true, false, false, 0, true};
  auto phone = request(host.port, "ios");
  phone.nativeIOS = core::ZYLIOSNativeProfile{core::ZYLVideoEncoderCodec::h264, profile, profile, "enc-1", "dec-1", {}};
  ASSERT_TRUE(phone.nativeIOS->valid());

  core::ZYLDeviceCodecCapabilities::publish(core::ZYLDeviceCodecCapabilities::Snapshot{"dec-0", {}});
  EXPECT_EQ(core::thrownError<ZYLStreamReceiverError>([&] { receiver->start(phone, options(), uuid(1), std::nullopt, true); }),
            ZYLStreamReceiverError::unsupportedFormat())
      << "decode evidence of another generation";

  FakeHost fresh(tlsArguments({"--phone", "--seconds", "3"}));
  phone.enginePort = fresh.port;
  core::ZYLDeviceCodecCapabilities::publish(core::ZYLDeviceCodecCapabilities::Snapshot{"dec-1", {}});
  receiver->start(phone, options(), uuid(2), std::nullopt, true);
  core::ZYLDeviceCodecCapabilities::publish(std::nullopt);
  // Both media sockets are connected to the engine address, so this proves the media path.
  ASSERT_TRUE(eventually([&] { return delivered->frameCount() >= 10; }));
  EXPECT_TRUE(fresh.waitFor("ping"));
  EXPECT_TRUE(fresh.waitFor("audio-sync"));
  EXPECT_EQ(receiver->stopByUser(), uuid(2));
  EXPECT_TRUE(fresh.waitFor("user-exit"));
  EXPECT_EQ(delivered->reported(),
            (Reports{{ZYLReceiverRuntimeState::streaming, ZYLStreamReceiver::streamingText(2, 1280, 720, 30)}}));
}

class StreamReceiverPlainStartTest : public StreamReceiverStartTest {};

TEST_F(StreamReceiverPlainStartTest, AnAndroidHostStreamsClearMediaUntilItClosesTheConnection) {
  FakeHost host({"plain", "--close-after", "2", "--chatter"});
  auto receiver = receiverFor(host.fingerprint);
  receiver->start(request(host.port, "android"), options(), uuid(1), std::nullopt, false);
  const auto capability = host.waitFor("capability ");
  ASSERT_TRUE(capability);
  EXPECT_EQ(capability->size(), std::string("capability ").size() + 44) << "22 bytes";
  ASSERT_TRUE(eventually([&] { return delivered->frameCount() >= 5; }));
  ASSERT_TRUE(host.waitFor("closed-control"));
  ASSERT_TRUE(eventually([&] { return delivered->reported().size() == 2; }));
  std::this_thread::sleep_for(1200ms);
  EXPECT_EQ(delivered->reported(),
            (Reports{{ZYLReceiverRuntimeState::streaming, ZYLStreamReceiver::streamingText(2, 1280, 720, 30)},
                     {ZYLReceiverRuntimeState::error, "The Host control connection closed"}}));
}

TEST_F(StreamReceiverPlainStartTest, APlayerSideEndReportsNothingAndReachesTheHost) {
  FakeHost host({"plain", "--seconds", "3"});
  auto receiver = receiverFor(host.fingerprint);
  receiver->start(request(host.port, "android"), options(), uuid(1), std::nullopt, false);
  ASSERT_TRUE(eventually([&] { return delivered->frameCount() >= 5; }));
  EXPECT_EQ(receiver->stopByUser(), uuid(1));
  EXPECT_TRUE(host.waitFor("user-exit"));
  std::this_thread::sleep_for(1200ms);
  EXPECT_EQ(delivered->reported().size(), 1u) << "only the streaming report";
}

class PlainHostSilence : public StreamReceiverStartTest {};

TEST_F(PlainHostSilence, AHostThatNeverSendsTheHelloStopsTheStartAfter12Seconds) {
  FakeHost host({"plain", "--no-hello", "--linger", "20"});
  auto receiver = receiverFor(host.fingerprint);
  const auto began = std::chrono::steady_clock::now();
  EXPECT_EQ(core::thrownError<ZYLStreamReceiverError>([&] { receiver->start(request(host.port, "android"), options(), uuid(1), std::nullopt, false); }),
            ZYLStreamReceiverError::streamStopped());
  EXPECT_GE(std::chrono::steady_clock::now() - began, 11s);
}

}  // namespace
}  // namespace zyl::test
