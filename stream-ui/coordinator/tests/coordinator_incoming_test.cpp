// Streams a host asks this device to show: the refusals that change
// nothing, the reason words of failed starts, the stop and its latency
// notice, the wait for a stream and the quality decision.
#include <future>
#include <stdexcept>

#include "stream-ui/coordinator/tests/incoming_stream_support.hpp"
#include "stream-ui/coordinator/tests/scripted_desktop_session.hpp"

namespace zyl::ui {
namespace {

using core::ZYLIncomingStreamDecision;
using core::ZYLStreamReceiverError;
using test::HeldListening;
using test::IncomingStreamFixture;
using T = ZYLMobileCoordinatorTesting;
using namespace std::chrono_literals;

// A pair's permission that always holds, for sessions no host stands behind.
class StandingPermission : public core::ZYLLocalDesktopPermission {
 public:
  bool permits() override { return true; }
  bool permitsCached() override { return true; }
  void close() override {}
  const core::ZYLLocalTrustRecord& peer() const override { return record_; }

 private:
  core::ZYLLocalTrustRecord record_;
};

std::shared_ptr<LocalDesktopSessionPort> desktopSession() {
  return std::make_shared<test::ScriptedDesktopSession>(9, test::ScriptedDesktopSession::Script{});
}

core::ZYLIncomingStreamRequest request(std::string platform) {
  core::ZYLIncomingStreamRequest made;
  made.hostAddress = "127.0.0.1";
  made.enginePort = 9;  // nothing listens: a start that is tried fails at once
  made.clientID = "host-1";
  made.hostName = "Desk";
  made.width = 1280;
  made.height = 720;
  made.framesPerSecond = 30;
  made.touchControlMode = "touchpad";
  made.hostPlatform = std::move(platform);
  made.transportToken = 42;
  return made;
}

core::UUID generation(std::uint8_t seed) {
  core::UUID made;
  made.bytes.fill(seed);
  return made;
}

class CoordinatorIncomingStreams : public IncomingStreamFixture {
 protected:
  ZYLDashboardPresentation recordWith(ZYLVideoCodec codec) const {
    auto record = startingRecord();
    record.streamingSettings.codec = codec;
    record.devices = {ZYLDevicePresentation("host-1", "Desk", "127.0.0.1", ZYLDevicePlatform::windows,
                                            ZYLDeviceState::online, false, false),
                      ZYLDevicePresentation("phone-1", "Phone", "127.0.0.1", ZYLDevicePlatform::unknown,
                                            ZYLDeviceState::online, false, false)};
    return record;
  }
};

TEST_F(CoordinatorIncomingStreams, RequestsTheDeviceCannotTakeAreRefusedThroughItsStreamHandlerChangingNothing) {
  const struct Row {
    const char* what;
    platform::Json body;
    std::string device;
    ZYLVideoCodec codec;
    bool desktopAttempt;
    bool taken;
  } rows[] = {
      {"HEVC phone profile, H.264 setting", test::phoneBody(core::ZYLVideoEncoderCodec::hevc), "phone-1",
       ZYLVideoCodec::h264, false, false},
      {"HEVC phone profile, AV1 setting", test::phoneBody(core::ZYLVideoEncoderCodec::hevc), "phone-1",
       ZYLVideoCodec::av1, false, false},
      {"HEVC phone profile, automatic setting", test::phoneBody(core::ZYLVideoEncoderCodec::hevc), "phone-1",
       ZYLVideoCodec::automatic, false, true},
      {"H.264 phone profile, H.264 setting", test::phoneBody(core::ZYLVideoEncoderCodec::h264), "phone-1",
       ZYLVideoCodec::h264, false, true},
      {"macos cast", test::desktopBody("macos"), "host-1", ZYLVideoCodec::automatic, false, false},
      {"linux cast", test::desktopBody("linux"), "host-1", ZYLVideoCodec::automatic, false, false},
      {"HDR on a device without HDR", [] {
         auto body = test::desktopBody("windows");
         body["hdr"] = true;
         return body;
       }(), "host-1", ZYLVideoCodec::automatic, false, false},
      {"plain cast during a desktop attempt", test::desktopBody("windows"), "host-1", ZYLVideoCodec::automatic, true,
       false},
      {"windows cast", test::desktopBody("windows", 9), "host-1", ZYLVideoCodec::automatic, false, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    HeldListening listening;
    const auto coordinator = makeBuilt(listening, recordWith(row.codec));
    if (row.desktopAttempt) T::localDesktopAttempt(*coordinator) = desktopSession();
    const auto before = coordinator->presentation();
    const std::string decoderBefore = T::decoderDiagnostic(*coordinator);

    const auto reply = admit(*coordinator, row.body, row.device);
    EXPECT_EQ(reply.status, 422);
    const auto after = coordinator->presentation();
    if (!row.taken) {
      EXPECT_EQ(reply.body, (platform::Json{{"error", "unsupported_stream_format"}}));
      EXPECT_EQ(*after, *before);
      EXPECT_EQ(T::decoderDiagnostic(*coordinator), decoderBefore);
      EXPECT_EQ(T::touchControlMode(*coordinator), "directTouch");
    } else {
      // Taken, then its start failed: the request's own values stay, the
      // card is back online and no decoder session shows.
      EXPECT_EQ(after->selectedDeviceID, row.device);
      EXPECT_EQ(after->requestedTouchControlMode, row.body.at("touchControlMode"));
      for (const auto& card : after->devices) EXPECT_EQ(card.state(), ZYLDeviceState::online) << card.id();
      EXPECT_EQ(T::decoderDiagnostic(*coordinator), "No active decoder session");
    }
    listening.release();
    runUntil([&] { return T::service(*coordinator) == nullptr; });
  }
}

TEST_F(CoordinatorIncomingStreams, WithoutAStreamReceiverEveryRequestIsRefused) {
  const auto coordinator = make(ZYLUIRole::player, recordWith(ZYLVideoCodec::automatic));
  settle(coordinator);
  const auto before = coordinator->presentation();
  const auto decision = finish(T::accept(*coordinator, request("windows"), std::nullopt, generation(1)));
  ASSERT_TRUE(std::holds_alternative<ZYLIncomingStreamDecision>(decision));
  EXPECT_EQ(std::get<0>(decision), ZYLIncomingStreamDecision::rejected("unsupported_stream_format"));
  EXPECT_EQ(*coordinator->presentation(), *before);
}

TEST_F(CoordinatorIncomingStreams, ADesktopHostsStreamIsTakenInsideItsOwnSession) {
  HeldListening listening;
  const auto coordinator = makeBuilt(listening, recordWith(ZYLVideoCodec::automatic));
  T::localDesktopAttempt(*coordinator) = desktopSession();
  core::ZYLLocalDesktopMedia media;
  media.request = request("macos");
  media.permission = std::make_shared<StandingPermission>();
  const auto decision = finish(T::accept(*coordinator, request("macos"), media, generation(2)));
  ASSERT_TRUE(std::holds_alternative<ZYLIncomingStreamDecision>(decision));
  // Taken: the start was tried and failed on the closed port.
  EXPECT_EQ(std::get<0>(decision), ZYLIncomingStreamDecision::rejected("stream_connection_failed"));
  EXPECT_EQ(coordinator->presentation()->selectedDeviceID, "host-1");
  listening.release();
  runUntil([&] { return T::service(*coordinator) == nullptr; });
}

TEST(CoordinatorStreamMessage, EachReceiverErrorHasItsReasonWord) {
  const struct Row {
    std::exception_ptr error;
    const char* word;
  } rows[] = {
      {std::make_exception_ptr(ZYLStreamReceiverError::decoderUnavailable(-12909)), "h264_decoder_unavailable"},
      {std::make_exception_ptr(ZYLStreamReceiverError::unsupportedFormat()), "unsupported_stream_format"},
      {std::make_exception_ptr(ZYLStreamReceiverError::invalidSecurityHeader()), "invalid_secure_session"},
      {std::make_exception_ptr(ZYLStreamReceiverError::socketUnavailable()), "receiver_socket_unavailable"},
      {std::make_exception_ptr(ZYLStreamReceiverError::audioUnavailable()), "audio_decoder_unavailable"},
      {std::make_exception_ptr(ZYLStreamReceiverError::streamStopped()), "stream_connection_failed"},
      {std::make_exception_ptr(ZYLStreamReceiverError::hostRefused(1)), "stream_connection_failed"},
      {std::make_exception_ptr(core::ZYLSecureTransportError::timeout()), "stream_connection_failed"},
      {std::make_exception_ptr(std::runtime_error("anything")), "stream_connection_failed"},
  };
  for (const auto& row : rows) EXPECT_EQ(ZYLMobileCoordinator::streamMessage(row.error), row.word);
}

// ---- Stopping ----

class CoordinatorIncomingStop : public IncomingStreamFixture {
 protected:
  // A stream's presentation as it shows while one runs.
  ZYLDashboardPresentation streamingRecord(bool showLatency, std::optional<double> roundTrip) const {
    auto record = startingRecord();
    record.streaming = true;
    record.receiverState = ZYLReceiverState::starting;
    record.videoFormat = ZYLVideoFormat{1920, 1080, 0x34323076, false};
    if (roundTrip) {
      core::ZYLStreamStatistics statistics;
      statistics.networkRoundTripMilliseconds = *roundTrip;
      record.streamStatistics = statistics;
    }
    record.requestedTouchControlMode = "touchpad";
    record.gamepadAvailable = true;
    record.streamingSettings.showLatency = showLatency;
    return record;
  }
};

TEST_F(CoordinatorIncomingStop, WithoutAStreamReceiverOnlyAStopNamingNothingClearsThePresentation) {
  const auto coordinator = make(ZYLUIRole::player, streamingRecord(false, 8));
  settle(coordinator);
  coordinator->setOnScreenControlMode("touchpad");
  const auto before = coordinator->presentation();
  for (const auto& [token, generationGiven] : {std::pair{std::optional<std::uint64_t>(42), false},
                                               std::pair{std::optional<std::uint64_t>(), true}}) {
    const auto named = generationGiven ? std::optional(generation(3)) : std::nullopt;
    EXPECT_EQ(std::get<bool>(finish(T::stopIncoming(*coordinator, token, named, true))), false);
    EXPECT_EQ(*coordinator->presentation(), *before);
    EXPECT_EQ(T::touchControlMode(*coordinator), "touchpad");
  }

  EXPECT_EQ(std::get<bool>(finish(T::stopIncoming(*coordinator, std::nullopt, std::nullopt, false))), true);
  const auto after = coordinator->presentation();
  EXPECT_FALSE(after->streaming);
  EXPECT_EQ(after->receiverState, ZYLReceiverState::ready);
  EXPECT_FALSE(after->videoFormat);
  EXPECT_FALSE(after->streamStatistics);
  EXPECT_EQ(after->requestedTouchControlMode, "directTouch");
  EXPECT_FALSE(after->gamepadAvailable);
  EXPECT_FALSE(after->connectionNotice);
  EXPECT_EQ(T::touchControlMode(*coordinator), "directTouch");
  EXPECT_EQ(T::decoderDiagnostic(*coordinator), "No active decoder session");
}

TEST_F(CoordinatorIncomingStop, TheLatencyNoticeOnlyForAReportedStopWithAMeasuredRoundTrip) {
  const struct Row {
    const char* what;
    bool showLatency;
    std::optional<double> roundTrip;
    bool report;
    std::optional<std::string> message;
  } rows[] = {
      {"measured", true, 12.349, true,
       "Measured network round-trip time: 12.3 ms. This is network RTT, not total display latency."},
      {"rounded up", true, 0.06, true,
       "Measured network round-trip time: 0.1 ms. This is network RTT, not total display latency."},
      {"not reported", true, 12.3, false, std::nullopt},
      {"latency hidden", false, 12.3, true, std::nullopt},
      {"no round trip yet", true, 0, true, std::nullopt},
      {"no statistics", true, std::nullopt, true, std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const auto coordinator = make(ZYLUIRole::player, streamingRecord(row.showLatency, row.roundTrip));
    settle(coordinator);
    EXPECT_TRUE(std::get<bool>(finish(T::stopIncoming(*coordinator, std::nullopt, std::nullopt, row.report))));
    const auto notice = coordinator->presentation()->connectionNotice;
    ASSERT_EQ(notice.has_value(), row.message.has_value());
    if (!notice) continue;
    EXPECT_EQ(notice->kind(), ZYLConnectionNoticeKind::latency);
    EXPECT_EQ(notice->title(), "Session latency");
    EXPECT_EQ(notice->message(), *row.message);
    EXPECT_EQ(notice->id().size(), 36u);
  }

  language.store(platform::Json("indonesian"));
  const auto coordinator = make(ZYLUIRole::player, streamingRecord(true, 7.25));
  settle(coordinator);
  EXPECT_TRUE(std::get<bool>(finish(T::stopIncoming(*coordinator, std::nullopt, std::nullopt, true))));
  const auto notice = coordinator->presentation()->connectionNotice;
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->title(), "Latensi sesi");
  EXPECT_EQ(notice->message(),
            "Waktu bolak-balik jaringan terukur: 7.2 ms. Ini adalah RTT jaringan, bukan total latensi tampilan.");
  EXPECT_EQ(T::decoderDiagnostic(*coordinator), "Tidak ada sesi decoder aktif");
}

// ---- Waiting for a stream a launch asked for ----

class CoordinatorStreamWait : public IncomingStreamFixture {
 protected:
  // The wait's outcome once it ends: nothing (a stream), or its error.
  struct Outcome {
    bool ended = false;
    std::exception_ptr error;
  };
  std::shared_ptr<Outcome> begin(ZYLMobileCoordinator& coordinator, platform::MainTask<>& task) {
    auto outcome = std::make_shared<Outcome>();
    task = T::waitForStream(coordinator, "Studio");
    [](platform::MainTask<> waited, std::shared_ptr<Outcome> outcome) -> platform::MainTask<> {
      try {
        co_await waited;
      } catch (...) {
        outcome->error = std::current_exception();
      }
      outcome->ended = true;
    }(task, outcome);
    mainQueue.runPending();
    return outcome;
  }
};

TEST_F(CoordinatorStreamWait, AStreamAlreadyShownEndsTheWaitAtOnce) {
  platform::ScopedTestClock clock;
  auto record = startingRecord();
  record.streaming = true;
  const auto coordinator = make(ZYLUIRole::player, record);
  platform::MainTask<> task;
  const auto outcome = begin(*coordinator, task);
  EXPECT_TRUE(outcome->ended);
  EXPECT_FALSE(outcome->error);
}

TEST_F(CoordinatorStreamWait, NothingArrivingTimesOutAfterTwentySecondsAndAStreamEndsItEarlier) {
  platform::ScopedTestClock clock;
  const auto coordinator = make();
  platform::MainTask<> task;
  const auto outcome = begin(*coordinator, task);
  for (int step = 0; step < 79; ++step) {
    clock.advance(250ms);
    mainQueue.runPending();
  }
  ASSERT_FALSE(outcome->ended) << "19.75 s";
  clock.advance(250ms);
  mainQueue.runPending();
  ASSERT_TRUE(outcome->ended);
  try {
    std::rethrow_exception(outcome->error);
  } catch (const core::ZYLSecureTransportError& error) {
    EXPECT_EQ(error.kind(), core::ZYLSecureTransportError::Case::timeout);
  } catch (...) {
    ADD_FAILURE() << "not a time-out";
  }

  const auto again = begin(*coordinator, task);
  clock.advance(5s);
  mainQueue.runPending();
  auto record = *coordinator->presentation();
  record.streaming = true;
  T::setPresentation(*coordinator, record);
  clock.advance(250ms);
  mainQueue.runPending();
  EXPECT_TRUE(again->ended);
  EXPECT_FALSE(again->error);
}

TEST_F(CoordinatorStreamWait, AReceiverErrorEndsItWithTheHostsNameAndCancellingEndsItToo) {
  platform::ScopedTestClock clock;
  for (const char* choice : {"english", "indonesian"}) {
    language.store(platform::Json(choice));
    auto record = startingRecord();
    record.receiverState = ZYLReceiverState::error;
    const auto coordinator = make(ZYLUIRole::player, record);
    platform::MainTask<> task;
    const auto outcome = begin(*coordinator, task);
    ASSERT_TRUE(outcome->ended);
    try {
      std::rethrow_exception(outcome->error);
    } catch (const core::ZYLControlError& error) {
      EXPECT_EQ(error, core::ZYLControlError::rejected(0, std::string(choice) == "english"
                                                               ? "The receiver failed while connecting to Studio."
                                                               : "Receiver gagal saat menghubungkan ke Studio."));
    } catch (...) {
      ADD_FAILURE() << "not a refusal";
    }
  }

  const auto coordinator = make();
  platform::MainTask<> task;
  const auto outcome = begin(*coordinator, task);
  task.cancel();
  mainQueue.runPending();
  ASSERT_TRUE(outcome->ended);
  EXPECT_THROW(std::rethrow_exception(outcome->error), platform::CancellationError);
}

// ---- The quality a host recommends ----

TEST_F(CoordinatorIncomingStreams, ASecondQualityQuestionAnswersTheFirstNoAndEachIsAnsweredOnce) {
  const auto coordinator = make();
  settle(coordinator);
  auto first = std::make_shared<std::optional<bool>>();
  auto second = std::make_shared<std::optional<bool>>();
  const auto keep = [](platform::MainTask<bool> task, std::shared_ptr<std::optional<bool>> into) -> platform::MainTask<> {
    *into = co_await task;
  };
  keep(T::requestResolution(*coordinator, "Studio", {1280, 720, 30}), first);
  mainQueue.runPending();
  auto notice = coordinator->presentation()->connectionNotice;
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->kind(), ZYLConnectionNoticeKind::resolutionAdjusted);
  EXPECT_EQ(notice->title(), "Adjust stream quality?");
  EXPECT_EQ(notice->message(), "Studio recommends 1280\u00D7720 at 30 FPS for this session.");
  EXPECT_FALSE(first->has_value());

  language.store(platform::Json("indonesian"));
  keep(T::requestResolution(*coordinator, "Studio", {1920, 1080, 60}), second);
  mainQueue.runPending();
  EXPECT_EQ(*first, false) << "the first question was answered no";
  notice = coordinator->presentation()->connectionNotice;
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->title(), "Sesuaikan kualitas stream?");
  EXPECT_EQ(notice->message(), "Studio merekomendasikan 1920\u00D71080 pada 60 FPS untuk sesi ini.");

  T::resolveResolution(*coordinator, true);
  T::resolveResolution(*coordinator, false);
  mainQueue.runPending();
  EXPECT_EQ(*second, true);
  EXPECT_EQ(coordinator->presentation()->connectionNotice, notice) << "the notice is the notice's own to remove";
}

}  // namespace
}  // namespace zyl::ui
