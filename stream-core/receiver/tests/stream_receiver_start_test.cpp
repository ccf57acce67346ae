// Native stream starts against a fake host in a second process: mutual TLS
// (and plain TCP for Android hosts), the handshake, refusals, time limits,
// and the stream running end to end.
#include <future>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "stream-core/protocol/device_codec_capabilities.hpp"
#include "stream-core/protocol/tests/support/thrown_error.hpp"
#include "stream-core/receiver/tests/stream_receiver_start_support.hpp"

namespace zyl::test {
namespace {

// How long a finished start may take to give back its descriptors: the fake
// host's exit and the receiver's threads end on their own schedule, which a
// busy machine stretches to many seconds; a leak never settles at all.
constexpr auto kDescriptorsSettle = std::chrono::seconds(30);

// The capability a start sends, as the host read it.
core::ZYLCapability capabilityOf(FakeHost& host) {
  // Hex digits start at index 11, after "capability ", and are read in pairs: "1f" becomes 0x1F.
  // The loop condition leaves out a single trailing digit. If no line arrives, a failure is
  // recorded and a fixed capability is returned, so the caller's remaining checks can still run.
  const auto line = host.waitFor("capability ");
  if (!line) {
    ADD_FAILURE() << "no capability";
    return core::ZYLCapability({.flags = core::ZYLCapabilityFlags::udp | core::ZYLCapabilityFlags::separateAudioPort,
                                .videoPort = 1, .audioPort = 1, .maximumDatagram = 1400, .sessionToken = 1});
  }
  core::Bytes bytes;
  for (std::size_t i = 11; i + 1 < line->size(); i += 2)
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(line->substr(i, 2), nullptr, 16)));
  return core::ZYLCapability::parse(bytes);
}

TEST_F(StreamReceiverStartTest, EachCodecStreamsEndToEndUntilTheUserEndsIt) {
  // 2, 3 and 4 are the codec numbers for H.264, HEVC and AV1, as streamingText names them.
  for (const std::uint8_t codec : {2, 3, 4}) {
    SCOPED_TRACE(testing::Message() << "codec " << int{codec});
    // Replaced before receiverFor captures it, so frames and states from the previous codec can't
    // count towards this one.
    delivered = std::make_shared<Delivered>();
    FakeHost host(tlsArguments({"--codec", std::to_string(codec), "--seconds", "4"}));
    auto receiver = receiverFor(host.fingerprint);
    const auto generation = uuid(codec);
    receiver->start(request(host.port), options(), generation, std::nullopt, true);

    EXPECT_TRUE(host.waitFor("ready"));
    ASSERT_TRUE(eventually([&] { return delivered->frameCount() >= 10 && delivered->statisticsCount() >= 1; }));
    {
      // The guard has its own block because reported() below locks the same mutex, which is not
      // recursive; holding it there would deadlock.
      std::lock_guard guard(delivered->mutex);
      std::set<std::uint64_t> sent;
      // Timestamps must match the host's schedule exactly. The set covers frames 1 to 400, about
      // 13 seconds at 30 frames per second, well beyond the 4 seconds asked of the host.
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

    // stopByUser hands back the generation that the start was given, which shows that it ended
    // this stream.
    EXPECT_EQ(receiver->stopByUser(), generation);
    EXPECT_TRUE(host.waitFor("user-exit"));
    EXPECT_TRUE(host.waitFor("done"));
    // Still one report: an end chosen by the user adds no second state.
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
  // Read from the host's output rather than from the receiver, so these checks cover what was
  // really sent. Audio must be absent, while the separate audio port flag stays set even without
  // audio.
  const auto capability = capabilityOf(host);
  EXPECT_EQ(capability.version(), 3);
  EXPECT_EQ(capability.flags().rawValue & core::ZYLCapabilityFlags::audio.rawValue, 0);
  EXPECT_NE(capability.flags().rawValue & core::ZYLCapabilityFlags::udp.rawValue, 0);
  EXPECT_NE(capability.flags().rawValue & core::ZYLCapabilityFlags::separateAudioPort.rawValue, 0);
  EXPECT_EQ(capability.maximumDatagram(), 1400);
  receiver->stop();
}

// Each case starts a host that the receiver must turn down, or that turns the receiver down, and
// checks the exact error. Afterwards no state may have been reported, the host must see the
// connection close, and the process must be back at its earlier descriptor count.
TEST_F(StreamReceiverStartTest, RefusedHandshakesLeaveNothingBehind) {
  using Check = std::function<void(std::exception_ptr)>;
  // Builds a check for one error kind. An exception of another type is recorded as a failure
  // rather than escaping from the check.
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

  // The defaults describe an encrypted Linux host facing a fully capable receiver, so a row spells
  // out just what differs. `plain` switches to unencrypted TCP and the Android platform.
  struct Case {
    const char* name;
    std::vector<std::string> host;
    Check check;
    core::ZYLReceiverMediaCapabilities caps = everything();
    bool requireEncrypted = false;
    bool videoOnly = false;
    bool plain = false;
  };
  // Compares the whole error, so the host's refusal code 1 has to come through as well as the
  // kind.
  const Check refusedByTheHost = [](std::exception_ptr error) {
    try {
      std::rethrow_exception(error);
    } catch (const ZYLStreamReceiverError& e) {
      EXPECT_EQ(e, ZYLStreamReceiverError::hostRefused(1)) << e.description();
    } catch (const std::exception& e) {
      ADD_FAILURE() << "unexpected " << e.what();
    }
  };
  // In the helloHex rows the fourth number is the codec, and the three trailing booleans are
  // 4:4:4, HDR and the Android flag. Several rows differ from an acceptable stream in one respect:
  // 3840x2160 fails against the enforced 1920x1080 limit, and 4:4:4 H.264 fails because no444
  // lacks that support. The eight-channel row shows that the channel count is checked even when
  // the start asks for video only.
  const Case cases[] = {
      {"key flag 2", {"--key-flag", "2"}, receiverError(ZYLStreamReceiverError::Case::invalidSecurityHeader)},
      {"the host refuses the session", {"--refuse"}, refusedByTheHost},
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

  // Runs one case from host start to closed connection. Host and receiver are locals, so both are
  // gone when the lambda returns and the caller can count descriptors.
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
    // An ASSERT leaves just this lambda, so the remaining cases still run. It also protects the
    // check below, which rethrows the pointer and needs it to be set.
    ASSERT_TRUE(error) << "started";
    c.check(error);
    // `delivered` isn't replaced between cases, so a state reported late by an earlier case would
    // show up here too.
    EXPECT_TRUE(delivered->reported().empty());
    EXPECT_TRUE(receiver->stop(std::nullopt, generation)) << "the failed start is the one stopped last";
    EXPECT_TRUE(host.waitFor("closed"));
  };
  run(cases[0]);  // warms up the transport, whose runtime keeps descriptors of its own
  // Taken after the warm-up case; that case runs again in the loop, now measured like the others.
  const auto baseline = openDescriptors();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    run(c);
    // Polls for equality rather than reading the count once, since the child process and the
    // receiver's threads need time to wind down.
    EXPECT_TRUE(eventually([&] { return openDescriptors() == baseline; }, kDescriptorsSettle))
        << openDescriptors() << " descriptors, " << baseline << " before";
  }
}

// Each row pairs a receiver's abilities with the exact flag word the host must read. The
// comparison is for equality, so an extra flag fails just as a missing one does.
TEST_F(StreamReceiverStartTest, EveryAnnouncedCapabilityFlagIsOnTheWire) {
  // The bit values are written out instead of being taken from ZYLCapabilityFlags, so changing one
  // there makes this test fail instead of going along with it.
  constexpr std::uint16_t audio = 0x1, udp = 0x2, separateAudioPort = 0x4, hevc = 0x8, audio51 = 0x20,
                          audio71 = 0x40, noAVC = 0x80, av1 = 0x100, hevcHDR = 0x200, av1HDR = 0x400,
                          extendedGamepad = 0x800, forwardErrorCorrection = 0x1000, avc444 = 0x2000;
  // Sent whatever the receiver can decode; together 0x1807. The video-only row is the exception
  // and drops the audio bit.
  constexpr std::uint16_t always = audio | udp | separateAudioPort | extendedGamepad | forwardErrorCorrection;
  // Starts from a plain receiver, H.264 at 1920x1080 and 60 Hz with stereo, and applies the row's
  // change to it.
  const auto caps = [](auto change) {
    core::ZYLReceiverMediaCapabilities c;
    c.h264Supported = true;
    c.displayWidth = 1920;
    c.displayHeight = 1080;
    c.maximumRefreshRate = 60;
    c.maximumAudioChannels = 2;
    change(c);
    return c;
  };
  const core::ZYLDeviceCodecProfile profile{1280, 720, 30, 8, 20'000'000, true, false, false, 0, true};
  struct Case {
    const char* name;
    core::ZYLReceiverMediaCapabilities caps;
    std::uint16_t flags;
    bool videoOnly = false;
    // Empty for a Linux host; when set, the start comes from a phone host whose native profile
    // uses this codec.
    std::optional<core::ZYLVideoEncoderCodec> phoneCodec{};
  };
  // HDR is announced per codec, so HDR support without HEVC or AV1 adds nothing, while HEVC with
  // HDR gives 0x1807 | 0x8 | 0x200 = 0x1A0F. Eight channels set both the 5.1 and 7.1 bits, six set
  // just 5.1, and video only clears all three audio bits. noAVC needs enforced limits as well as
  // missing H.264. For a phone host the profile's codec decides: an H.264 profile leaves noAVC out
  // even though the row switches H.264 off.
  const Case cases[] = {
      {"H.264 and stereo only", caps([](auto&) {}), always},
      {"everything", everything(),
       always | hevc | audio51 | audio71 | av1 | hevcHDR | av1HDR | avc444},
      {"5.1", caps([](auto& c) { c.maximumAudioChannels = 6; }), always | audio51},
      {"HDR without HEVC or AV1", caps([](auto& c) { c.hdrSupported = true; }), always},
      {"HEVC with HDR", caps([](auto& c) { c.hevcSupported = c.hdrSupported = true; }), always | hevc | hevcHDR},
      {"AV1 with HDR", caps([](auto& c) { c.av1Supported = c.hdrSupported = true; }), always | av1 | av1HDR},
      {"enforced limits without H.264",
       caps([](auto& c) { c.enforceVideoLimits = true, c.h264Supported = false, c.hevcSupported = true; }),
       always | hevc | noAVC},
      {"enforced limits with H.264", caps([](auto& c) { c.enforceVideoLimits = true; }), always},
      {"video only", everything(), (always & ~audio) | hevc | av1 | hevcHDR | av1HDR | avc444, true},
      {"phone host with an HEVC profile", caps([](auto& c) { c.enforceVideoLimits = true, c.h264Supported = false; }),
       always | hevc | noAVC, false, core::ZYLVideoEncoderCodec::hevc},
      {"phone host with an H.264 profile", caps([](auto& c) { c.enforceVideoLimits = true, c.h264Supported = false; }),
       always, false, core::ZYLVideoEncoderCodec::h264},
  };
  // The id has to equal the "dec-1" in the phone profile below, or the phone rows would be refused
  // as unsupported before any capability was sent. It is published through a static call and stays
  // in force until cleared at the end.
  core::ZYLDeviceCodecCapabilities::publish(core::ZYLDeviceCodecCapabilities::Snapshot{"dec-1", {}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost host(tlsArguments({"--refuse"}));
    auto receiver = receiverFor(host.fingerprint, c.caps);
    auto start = request(host.port, c.phoneCodec ? "ios" : "linux");
    if (c.phoneCodec) start.nativeIOS = core::ZYLIOSNativeProfile{*c.phoneCodec, profile, profile, "enc-1", "dec-1", {}};
    // The refusal ends the start quickly, yet comes after the capability has reached the host, so
    // its line can still be read afterwards.
    EXPECT_EQ(core::thrownError<ZYLStreamReceiverError>(
                  [&] { receiver->start(start, options(c.videoOnly), uuid(1), std::nullopt, true); }),
              ZYLStreamReceiverError::hostRefused(1));
    EXPECT_EQ(capabilityOf(host).flags().rawValue, c.flags);
  }
  core::ZYLDeviceCodecCapabilities::publish(std::nullopt);
}

// Adds a session permission that the test can alter while the receiver's media description refers
// to the same object.
class StreamReceiverLocalDesktopTest : public StreamReceiverStartTest {
 protected:
  // A local desktop session negotiated for the fake host's stream: H.264 at
  // 1280x720 and 30 frames per second, with a gamepad.
  core::ZYLLocalDesktopMedia desktopFor(const FakeHost& host) {
    core::ZYLLocalDesktopMedia media;
    media.request = request(host.port);
    media.request.width = 1280;
    media.request.height = 720;
    media.request.framesPerSecond = 30;
    media.permission = permission;
    media.codec = core::ZYLHello::codecH264;
    media.inputs.gamepad = true;
    // The host's real fingerprint goes into the permission record, because in these starts that
    // record, not the fixture's pinned policy, decides which host key is accepted.
    permission->record.key = host.fingerprint;
    return media;
  }

  std::shared_ptr<FakeDesktopPermission> permission = std::make_shared<FakeDesktopPermission>();
};

// Runs one start per row, each with its own host, permission and record. A row without a refusal
// check must stream; the others must fail with the error of the step that noticed the mismatch.
TEST_F(StreamReceiverLocalDesktopTest, AStartChecksTheSessionAtEveryStepAndFiltersMediaByTheHostAddress) {
  const auto stale = [](std::exception_ptr error) {
    try {
      std::rethrow_exception(error);
    } catch (const core::ZYLSecurityError& e) {
      EXPECT_EQ(e.kind(), core::ZYLSecurityError::Case::staleAuthorization);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "unexpected " << e.what();
    }
  };
  // A refused certificate ends the connection attempt: the transport's error.
  const auto refusedByTransport = [](std::exception_ptr error) {
    // Here the exception's type is the whole check; its kind is left open.
    try {
      std::rethrow_exception(error);
    } catch (const core::ZYLSecureTransportError&) {
    } catch (const std::exception& e) {
      ADD_FAILURE() << "unexpected " << e.what();
    }
  };
  const auto unsupported = [](std::exception_ptr error) {
    try {
      std::rethrow_exception(error);
    } catch (const ZYLStreamReceiverError& e) {
      EXPECT_EQ(e, ZYLStreamReceiverError::unsupportedFormat());
    } catch (const std::exception& e) {
      ADD_FAILURE() << "unexpected " << e.what();
    }
  };
  struct Case {
    const char* name;
    std::vector<std::string> host;
    // Gets both the session's media and the start request, so a row can make the two disagree or
    // change them together.
    std::function<void(core::ZYLLocalDesktopMedia&, core::ZYLIncomingStreamRequest&)> change;
    std::function<void(std::exception_ptr)> refused;  // empty: the stream starts
    bool framesArrive = true;
  };
  // "another request" widens just the session's copy to 1920, so it no longer matches the start at
  // 1280. The "localhost" row changes both copies, so they agree with each other and the mismatch
  // is with the address actually reached. Lambdas that capture `this` look up `permission` when
  // they run, and so alter the object made for their own row.
  const Case cases[] = {
      {"the negotiated stream", {}, [](auto&, auto&) {}, nullptr},
      {"another request", {}, [](auto& media, auto&) { media.request.width = 1920; }, stale},
      {"a withdrawn permission",
       {},
       [this](auto&, auto&) { permission->allow = false; },
       stale},
      {"a host key that is not the pair's",
       {},
       [this](auto&, auto&) { permission->record.key = std::string(64, 'a'); },
       refusedByTransport},
      {"a connection that ends elsewhere than the host address",
       {},
       [](auto& media, auto& start) { media.request.hostAddress = start.hostAddress = "localhost"; },
       stale},
      {"a hello of another codec", {}, [](auto& media, auto&) { media.codec = core::ZYLHello::codecHEVC; },
       unsupported},
      {"media from another address", {"--media-from", "127.0.0.2"}, [](auto&, auto&) {}, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    delivered = std::make_shared<Delivered>();
    permission = std::make_shared<FakeDesktopPermission>();
    // This local hides the fixture's options() method, which is why the start below calls it
    // through `this`.
    std::vector<std::string> options{"--gamepad", "--seconds", "4"};
    options.insert(options.end(), c.host.begin(), c.host.end());
    FakeHost host(tlsArguments(options));
    // The pair's policy judges the host: the fixture's pinned policy would refuse nothing here.
    auto receiver = receiverFor(std::string(64, 'b'));
    auto media = desktopFor(host);
    // Copied before the change is applied, so the request and the session begin identical and
    // differ just where the row makes them.
    auto start = media.request;
    c.change(media, start);
    std::exception_ptr error;
    try {
      // Passing the media is what makes this a local desktop start.
      receiver->start(start, this->options(), uuid(2), std::nullopt, true, media);
    } catch (...) {
      error = std::current_exception();
    }
    if (c.refused) {
      // Must come before the check, which rethrows `error`.
      ASSERT_TRUE(error) << "started";
      c.refused(error);
      continue;
    }
    ASSERT_FALSE(error) << "refused";
    // The sum is 0x1807. The receiver's capabilities are still everything(), yet HEVC, AV1, HDR,
    // 4:4:4 and surround are not announced: the negotiated session narrows them down to its H.264
    // stream.
    EXPECT_EQ(capabilityOf(host).flags().rawValue, 0x1 | 0x2 | 0x4 | 0x800 | 0x1000)
        << "audio, UDP, a separate audio port, parity and the gamepad, nothing else";
    if (c.framesArrive) {
      EXPECT_TRUE(eventually([&] { return delivered->frameCount() >= 5; }));
    } else {
      // Waiting for the host's own report proves that frames were sent, so a count of zero means
      // they were dropped. The extra second gives a wrongly accepted frame time to surface; the
      // absence of something can't be polled for.
      EXPECT_TRUE(host.waitFor("sent-frames "));
      std::this_thread::sleep_for(1s);
      EXPECT_EQ(delivered->frameCount(), 0u);
      // Also searches the lines already read, so a ping printed at an earlier point fails this
      // too; the 10 ms just collect what is still on its way.
      EXPECT_FALSE(host.waitFor("ping", 10ms)) << "feedback to a source it should not have taken";
    }
    EXPECT_TRUE(receiver->stop());
    EXPECT_TRUE(permission->closed) << "the stop closes the session's permission";
  }
}

TEST(StreamReceiverStreamingText, NamesCodecSizeAndRate) {
  // The separators are a middle dot (U+00B7) and a multiplication sign (U+00D7), not a full stop
  // and the letter x.
  EXPECT_EQ(ZYLStreamReceiver::streamingText(3, 2560, 1440, 120), "HEVC \u00B7 2560\u00D7" "1440 \u00B7 120 FPS");
  EXPECT_EQ(ZYLStreamReceiver::streamingText(4, 1920, 1080, 60), "AV1 \u00B7 1920\u00D7" "1080 \u00B7 60 FPS");
  EXPECT_EQ(ZYLStreamReceiver::streamingText(2, 1280, 720, 30), "H.264 \u00B7 1280\u00D7" "720 \u00B7 30 FPS");
}

// No host is started here, so the errors must come from examining the request. Each start fails
// with unsupportedFormat instead of a connection error.
TEST_F(StreamReceiverStartTest, AZeroTokenOrAnUnknownPlatformIsRefusedAtOnce) {
  auto receiver = receiverFor(std::string(64, 'a'));
  auto zero = request(1);
  zero.transportToken = 0;
  EXPECT_EQ(core::thrownError<ZYLStreamReceiverError>([&] { receiver->start(zero, options(), uuid(1), std::nullopt, false); }),
            ZYLStreamReceiverError::unsupportedFormat());
  EXPECT_EQ(core::thrownError<ZYLStreamReceiverError>([&] { receiver->start(request(1, "beos"), options(), uuid(2), std::nullopt, false); }),
            ZYLStreamReceiverError::unsupportedFormat());
  // "ios" is a known platform, but request() leaves nativeIOS unset, and a phone start can't go on
  // without it.
  EXPECT_EQ(core::thrownError<ZYLStreamReceiverError>([&] { receiver->start(request(1, "ios"), options(), uuid(3), std::nullopt, false); }),
            ZYLStreamReceiverError::unsupportedFormat())
      << "a phone host without a native profile";
}

TEST_F(StreamReceiverStartTest, AnExpiredStartupLimitCancelsTheWaitForTheHello) {
  // This first failed start makes the transport open the descriptors it keeps, before the baseline
  // is taken. The host object outlives the final count, so what it holds is in both numbers.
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
    // The limit of 0.5 has to end the start while the host stays silent. The 5 second bound below
    // tells it apart from the receiver's own 12 second wait for a hello.
    EXPECT_ANY_THROW(receiver->start(request(host.port), options(), uuid(2), 0.5, true));
    EXPECT_LT(std::chrono::steady_clock::now() - began, 5s);
    EXPECT_TRUE(host.waitFor("capability"));
    EXPECT_TRUE(host.waitFor("closed"));
    // Unlike a refused handshake, where the same call returns true, a start ended by its limit has
    // already been cleared away.
    EXPECT_FALSE(receiver->stop(std::nullopt, uuid(2))) << "the timer left nothing to stop";
  }
  EXPECT_TRUE(eventually([&] { return openDescriptors() == baseline; }, kDescriptorsSettle));
  EXPECT_TRUE(delivered->reported().empty());
}

TEST_F(StreamReceiverStartTest, ANewerStartEndsTheOneStillWaiting) {
  FakeHost first(tlsArguments({"--no-hello"}));
  FakeHost second(tlsArguments({"--seconds", "3"}));
  // Both hosts load their identity from the same folder, so the one pinned fingerprint fits both.
  ASSERT_EQ(first.fingerprint, second.fingerprint) << "one host identity";
  auto receiver = receiverFor(first.fingerprint);
  // start blocks until the stream runs or fails, so the first one needs its own thread.
  auto waiting = std::async(std::launch::async, [&] {
    receiver->start(request(first.port), options(), uuid(1), std::nullopt, true);
  });
  // Makes sure the first start has sent its capability and is waiting for a hello before the
  // second begins; otherwise the order of the two would be left to chance.
  ASSERT_TRUE(first.waitFor("capability"));
  receiver->start(request(second.port), options(), uuid(2), std::nullopt, true);
  // get() waits for the first start to end and rethrows its error, so the checks below run with
  // just the second stream left.
  EXPECT_ANY_THROW(waiting.get());
  // These frames can only be the second host's, as the first never completed its handshake.
  ASSERT_TRUE(eventually([&] { return delivered->frameCount() >= 5; }));
  EXPECT_TRUE(receiver->stop(std::nullopt, uuid(2))) << "the second stream still runs";
}

TEST_F(StreamReceiverStartTest, APhoneHostStreamsFromItsEnginePortUnderItsNativeProfile) {
  FakeHost host(tlsArguments({"--phone", "--seconds", "3"}));
  auto receiver = receiverFor(host.fingerprint);
  const core::ZYLDeviceCodecProfile profile{1280, 720, 30, 8, 20'000'000, true, false, false, 0, true};
  auto phone = request(host.port, "ios");
  phone.nativeIOS = core::ZYLIOSNativeProfile{core::ZYLVideoEncoderCodec::h264, profile, profile, "enc-1", "dec-1", {}};
  // Rules out a malformed profile as the reason for the refusal that follows.
  ASSERT_TRUE(phone.nativeIOS->valid());

  // The profile names "dec-1", so evidence published as "dec-0" must be refused even though the
  // profile itself is valid.
  core::ZYLDeviceCodecCapabilities::publish(core::ZYLDeviceCodecCapabilities::Snapshot{"dec-0", {}});
  EXPECT_EQ(core::thrownError<ZYLStreamReceiverError>([&] { receiver->start(phone, options(), uuid(1), std::nullopt, true); }),
            ZYLStreamReceiverError::unsupportedFormat())
      << "decode evidence of another generation";

  // The second attempt gets its own host process. It uses the same identity folder, so the
  // receiver built for the first host still accepts its key.
  FakeHost fresh(tlsArguments({"--phone", "--seconds", "3"}));
  phone.enginePort = fresh.port;
  core::ZYLDeviceCodecCapabilities::publish(core::ZYLDeviceCodecCapabilities::Snapshot{"dec-1", {}});
  receiver->start(phone, options(), uuid(2), std::nullopt, true);
  // Withdrawn once the start has returned; the checks below then run without it, and later tests
  // don't inherit it.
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

// Adds nothing to the fixture; TEST_F takes the suite name from the class, so these tests are
// listed as a suite of their own.
class StreamReceiverPlainStartTest : public StreamReceiverStartTest {};

TEST_F(StreamReceiverPlainStartTest, AnAndroidHostStreamsClearMediaUntilItClosesTheConnection) {
  FakeHost host({"plain", "--close-after", "2", "--chatter"});
  auto receiver = receiverFor(host.fingerprint);
  receiver->start(request(host.port, "android"), options(), uuid(1), std::nullopt, false);
  const auto capability = host.waitFor("capability ");
  ASSERT_TRUE(capability);
  // Two hex digits per byte: 44 digits after the 11 characters of "capability ", 55 in all.
  EXPECT_EQ(capability->size(), std::string("capability ").size() + 44) << "22 bytes";
  ASSERT_TRUE(eventually([&] { return delivered->frameCount() >= 5; }));
  ASSERT_TRUE(host.waitFor("closed-control"));
  ASSERT_TRUE(eventually([&] { return delivered->reported().size() == 2; }));
  // Both reports are already in; the pause gives a repeated error or some further state time to
  // arrive, which the exact comparison would then catch.
  std::this_thread::sleep_for(1200ms);
  EXPECT_EQ(delivered->reported(),
            (Reports{{ZYLReceiverRuntimeState::streaming, ZYLStreamReceiver::streamingText(2, 1280, 720, 30)},
                     {ZYLReceiverRuntimeState::error, "The Host control connection closed"}}));
}

// The counterpart to the previous test: when the player ends the stream, the host learns of it,
// but the connection closing afterwards must not be reported as an error.
TEST_F(StreamReceiverPlainStartTest, APlayerSideEndReportsNothingAndReachesTheHost) {
  FakeHost host({"plain", "--seconds", "3"});
  auto receiver = receiverFor(host.fingerprint);
  receiver->start(request(host.port, "android"), options(), uuid(1), std::nullopt, false);
  ASSERT_TRUE(eventually([&] { return delivered->frameCount() >= 5; }));
  EXPECT_EQ(receiver->stopByUser(), uuid(1));
  EXPECT_TRUE(host.waitFor("user-exit"));
  // Leaves time for the host to close its side, so that a late error report would be counted.
  std::this_thread::sleep_for(1200ms);
  EXPECT_EQ(delivered->reported().size(), 1u) << "only the streaming report";
}

class PlainHostSilence : public StreamReceiverStartTest {};

TEST_F(PlainHostSilence, AHostThatNeverSendsTheHelloStopsTheStartAfter12Seconds) {
  // The host is asked to linger for 20 seconds, longer than the receiver's wait, so that the
  // receiver gives up before the host goes away.
  FakeHost host({"plain", "--no-hello", "--linger", "20"});
  auto receiver = receiverFor(host.fingerprint);
  const auto began = std::chrono::steady_clock::now();
  EXPECT_EQ(core::thrownError<ZYLStreamReceiverError>([&] { receiver->start(request(host.port, "android"), options(), uuid(1), std::nullopt, false); }),
            ZYLStreamReceiverError::streamStopped());
  // streamStopped is also the error for a peer that closes early, so the elapsed time is what
  // shows that the receiver waited. The bound sits a second below 12 to allow for timing
  // differences.
  EXPECT_GE(std::chrono::steady_clock::now() - began, 11s);
}

}  // namespace
}  // namespace zyl::test
