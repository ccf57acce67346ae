// Streams a host starts on this device: the checks before one is taken,
// the display and presentation prepared for it, the stream receiver's
// start, the stop with its clean-up, the wait a launch makes for a stream,
// and the quality decision a host's recommendation asks of the user.
#include <array>
#include <charconv>
#include <chrono>
#include <stop_token>

#include "platform/main_queue.hpp"
#include "platform/secure_random.hpp"
#include "stream-ui/coordinator/mobile_coordinator.hpp"
#include "stream-ui/presentation/copy.hpp"

namespace zyl::ui {

namespace task = platform::task;
using core::ZYLIncomingStreamDecision;
using core::ZYLReceiverRuntimeState;

namespace {

using namespace std::chrono_literals;

constexpr std::string_view kUnsupportedFormat = "unsupported_stream_format";
constexpr std::string_view kConnectionFailed = "stream_connection_failed";
constexpr std::string_view kDirectTouch = "directTouch";
// A local desktop stream that has not begun by then has failed.
constexpr double kDesktopStartupSeconds = 5;
constexpr auto kStreamWait = 20s;
constexpr auto kStreamPoll = 250ms;

bool plainCastPlatform(std::string_view platform) {
  return platform == "windows" || platform == "android" || platform == "ios";
}

// The setting names a codec, and the host's native profile streams another.
bool codecConflicts(ZYLVideoCodec setting, core::ZYLVideoEncoderCodec native) {
  switch (setting.value()) {
    case ZYLVideoCodec::automatic: return false;
    case ZYLVideoCodec::h264: return native != core::ZYLVideoEncoderCodec::h264;
    case ZYLVideoCodec::hevc: return native != core::ZYLVideoEncoderCodec::hevc;
    case ZYLVideoCodec::av1: return true;
  }
  return true;
}

core::FramePacing playbackPacing(ZYLFramePacing pacing) {
  switch (pacing.value()) {
    case ZYLFramePacing::lowestLatency: return core::FramePacing::lowestLatency;
    case ZYLFramePacing::balanced: return core::FramePacing::balanced;
    case ZYLFramePacing::capped: return core::FramePacing::capped;
    case ZYLFramePacing::smoothest: return core::FramePacing::smoothest;
  }
  return core::FramePacing::lowestLatency;
}

// One decimal, whatever the process locale says a decimal point is.
std::string oneDecimal(double value) {
  std::array<char, 512> buffer{};
  const auto [end, error] =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, 1);
  if (error != std::errc()) return "0.0";
  return std::string(buffer.data(), end);
}

std::string noDecoderSession() {
  return ZYLCopy::text("No active decoder session", "Tidak ada sesi decoder aktif");
}

}  // namespace

std::string ZYLMobileCoordinator::streamMessage(const std::exception_ptr& error) {
  if (!error) return std::string(kConnectionFailed);
  try {
    std::rethrow_exception(error);
  } catch (const core::ZYLStreamReceiverError& failure) {
    using Case = core::ZYLStreamReceiverError::Case;
    switch (failure.kind()) {
      case Case::decoderUnavailable: return "h264_decoder_unavailable";
      case Case::unsupportedFormat: return std::string(kUnsupportedFormat);
      case Case::invalidSecurityHeader: return "invalid_secure_session";
      case Case::socketUnavailable: return "receiver_socket_unavailable";
      case Case::audioUnavailable: return "audio_decoder_unavailable";
      case Case::streamStopped:
      case Case::hostRefused: return std::string(kConnectionFailed);
    }
  } catch (...) {
  }
  return std::string(kConnectionFailed);
}

std::optional<ZYLIncomingStreamDecision> ZYLMobileCoordinator::refusalOf(const core::ZYLIncomingStreamRequest& request,
                                                                        bool localDesktop) const {
  const auto refused = ZYLIncomingStreamDecision::rejected(std::string(kUnsupportedFormat));
  const auto now = current();
  if (request.nativeIOS && codecConflicts(now->streamingSettings.codec, request.nativeIOS->codec)) return refused;
  if (!localDesktop && localDesktopAttempt_) return refused;
  if (request.hdr && !receiverMediaCapabilities_.hdrSupported) return refused;
  if (!localDesktop && !plainCastPlatform(request.hostPlatform)) return refused;
  if (!streamReceiver_) return refused;
  return std::nullopt;
}

ZYLMobileCoordinator::Task<ZYLIncomingStreamDecision> ZYLMobileCoordinator::acceptIncomingStream(
    core::ZYLIncomingStreamRequest request, std::optional<core::ZYLLocalDesktopMedia> localDesktop,
    core::UUID generation) {
  return acceptTask(weak_from_this(), std::move(request), std::move(localDesktop), generation);
}

ZYLMobileCoordinator::Task<ZYLIncomingStreamDecision> ZYLMobileCoordinator::acceptTask(
    Weak weak, core::ZYLIncomingStreamRequest request, std::optional<core::ZYLLocalDesktopMedia> localDesktop,
    core::UUID generation) {
  std::shared_ptr<core::ZYLStreamReceiver> receiver;
  std::shared_ptr<ZYLVideoDisplay> display;
  std::optional<core::ZYLStreamPlaybackOptions> options;
  core::ZYLStreamReceiver::StateHandler desktopState;
  {
    const auto self = weak.lock();
    if (!self) throw platform::CancellationError();
    if (auto refusal = self->refusalOf(request, localDesktop.has_value())) co_return std::move(*refusal);

    self->stopControllerOutput();
    self->setPresentation(&ZYLDashboardPresentation::videoFormat, std::nullopt);
    self->videoDisplay_->close(std::nullopt, std::nullopt);
    self->videoDisplay_->begin(request.transportToken, generation);
    self->setPresentation(&ZYLDashboardPresentation::streamStatistics, std::nullopt);
    self->touchControlMode_ = request.touchControlMode;
    self->setPresentation(&ZYLDashboardPresentation::requestedTouchControlMode, request.touchControlMode);
    self->setPresentation(&ZYLDashboardPresentation::gamepadAvailable, request.gamepadAvailable);
    self->trackpadPointer_.reset();
    self->decoderDiagnostic_ = ZYLCopy::text("Connecting", "Menghubungkan") + " \u00B7 " +
                               std::to_string(request.width) + "\u00D7" + std::to_string(request.height) +
                               " \u00B7 " + std::to_string(request.framesPerSecond) + " FPS";
    self->setPresentation(&ZYLDashboardPresentation::selectedDeviceID, request.clientID);
    self->setDeviceState(request.clientID, ZYLDeviceState::connecting);
    if (localDesktop) desktopState = self->desktopStateHandler(generation);

    const auto now = self->current();
    const auto& settings = now->streamingSettings;
    options = core::ZYLStreamPlaybackOptions{settings.reduceRefreshRate, playbackPacing(settings.framePacing), 60,
                                             settings.equalizer, false};
    receiver = self->streamReceiver_;
    display = self->videoDisplay_;
  }

  // The start blocks on the host's handshake: off the main queue. A
  // cancelled acceptance stops it through the token and the stop below.
  const auto stopping = std::make_shared<std::stop_source>();
  const std::optional<double> startupTimeout =
      localDesktop ? std::optional<double>(kDesktopStartupSeconds) : std::nullopt;
  auto start = [receiver, request, options = *options, generation, startupTimeout, localDesktop, desktopState,
                token = stopping->get_token()] {
    receiver->start(request, options, generation, startupTimeout, false, localDesktop, desktopState, token);
  };
  std::exception_ptr failure;
  try {
    co_await task::offMain(start);
  } catch (...) {
    failure = std::current_exception();
  }
  const bool cancelled = co_await task::stopRequested();
  if (!failure && !cancelled) co_return ZYLIncomingStreamDecision::accepted();

  // Only this attempt's stream and display: a newer acceptance keeps its own.
  stopping->request_stop();
  receiver->stop(std::nullopt, generation);
  if (display->close(std::nullopt, generation)) {
    // A start that fails reports no state, so nothing else would take the
    // card out of "connecting".
    if (const auto self = weak.lock()) {
      self->setDeviceState(request.clientID, ZYLDeviceState::online);
      self->decoderDiagnostic_ = noDecoderSession();
    }
  }
  if (cancelled) throw platform::CancellationError();
  co_return ZYLIncomingStreamDecision::rejected(streamMessage(failure));
}

core::ZYLStreamReceiver::StateHandler ZYLMobileCoordinator::desktopStateHandler(core::UUID generation) {
  return [weak = weak_from_this(), attempt = generation](ZYLReceiverRuntimeState state, const std::string& message) {
    platform::MainQueue::async([weak, attempt, state, message] {
      const auto self = weak.lock();
      if (!self) return;
      if (!self->localDesktopAttempt_ || self->localDesktopAttempt_->generation() != attempt) return;
      if (self->stoppingDesktop_) return;
      if (self->receiverService_) self->receiverService_->updateStreamingState(state, message);
      self->receiverStateChanged(state, message);
      if (state == ZYLReceiverRuntimeState::error) self->stopLocalDesktop();
    });
  };
}

ZYLMobileCoordinator::Task<bool> ZYLMobileCoordinator::stopIncomingStream(std::optional<std::uint64_t> expectedToken,
                                                                          std::optional<core::UUID> expectedGeneration,
                                                                          bool reportLatency) {
  return stopIncomingTask(weak_from_this(), expectedToken, expectedGeneration, reportLatency);
}

ZYLMobileCoordinator::Task<bool> ZYLMobileCoordinator::stopIncomingTask(Weak weak,
                                                                        std::optional<std::uint64_t> expectedToken,
                                                                        std::optional<core::UUID> expectedGeneration,
                                                                        bool reportLatency) {
  std::shared_ptr<core::ZYLStreamReceiver> receiver;
  {
    const auto self = weak.lock();
    if (!self) co_return false;
    receiver = self->streamReceiver_;
  }
  if (receiver) {
    // Releasing the decoder waits for its pictures: not on the main queue.
    auto stop = [receiver, expectedToken, expectedGeneration] {
      return receiver->stop(expectedToken, expectedGeneration);
    };
    if (!co_await task::offMain(stop)) co_return false;
  } else if (expectedToken || expectedGeneration) {
    co_return false;
  }
  const auto self = weak.lock();
  if (!self) co_return true;
  co_return self->finishIncomingStop(expectedToken, expectedGeneration, reportLatency);
}

bool ZYLMobileCoordinator::finishIncomingStop(std::optional<std::uint64_t> expectedToken,
                                              std::optional<core::UUID> expectedGeneration, bool reportLatency) {
  videoDisplay_->close(expectedToken, expectedGeneration);
  const auto before = current();
  const bool measured = before->streamStatistics.has_value();
  const double roundTrip = measured ? before->streamStatistics->networkRoundTripMilliseconds : 0;
  endControllerSession();
  touchControlMode_ = std::string(kDirectTouch);
  setPresentation(&ZYLDashboardPresentation::requestedTouchControlMode, std::string(kDirectTouch));
  setPresentation(&ZYLDashboardPresentation::gamepadAvailable, false);
  trackpadPointer_.reset();
  decoderDiagnostic_ = noDecoderSession();
  setPresentation(&ZYLDashboardPresentation::videoFormat, std::nullopt);
  setPresentation(&ZYLDashboardPresentation::streamStatistics, std::nullopt);
  setPresentation(&ZYLDashboardPresentation::streaming, false);
  setPresentation(&ZYLDashboardPresentation::receiverState, ZYLReceiverState::ready);
  if (receiverService_) {
    receiverService_->updateStreamingState(ZYLReceiverRuntimeState::ready,
                                           ZYLCopy::text("Ready to receive a stream", "Siap menerima stream"));
  }
  if (reportLatency && measured && current()->streamingSettings.showLatency && roundTrip > 0) {
    const std::string measuredText = oneDecimal(roundTrip);
    setPresentation(&ZYLDashboardPresentation::connectionNotice,
                    ZYLConnectionNotice(platform::uuidV4Lower(), ZYLConnectionNoticeKind::latency,
                                        ZYLCopy::text("Session latency", "Latensi sesi"),
                                        ZYLCopy::text("Measured network round-trip time: " + measuredText +
                                                          " ms. This is network RTT, not total display latency.",
                                                      "Waktu bolak-balik jaringan terukur: " + measuredText +
                                                          " ms. Ini adalah RTT jaringan, bukan total latensi tampilan.")));
  }
  return true;
}

ZYLMobileCoordinator::Task<> ZYLMobileCoordinator::waitForIncomingStream(std::string hostName) {
  return waitTask(weak_from_this(), std::move(hostName));
}

ZYLMobileCoordinator::Task<> ZYLMobileCoordinator::waitTask(Weak weak, std::string hostName) {
  // The boot clock keeps counting while the device sleeps.
  const auto end = platform::bootNow() + std::chrono::duration_cast<platform::Nanoseconds>(kStreamWait);
  for (;;) {
    if (platform::bootNow() >= end) throw core::ZYLSecureTransportError::timeout();
    if (co_await task::stopRequested()) throw platform::CancellationError();
    {
      const auto self = weak.lock();
      if (!self) throw platform::CancellationError();
      const auto now = self->current();
      if (now->streaming) co_return;
      if (now->receiverState == ZYLReceiverState::error) {
        throw core::ZYLControlError::rejected(
            0, ZYLCopy::text("The receiver failed while connecting to ", "Receiver gagal saat menghubungkan ke ") +
                   hostName + ".");
      }
    }
    co_await task::sleepFor(kStreamPoll);
  }
}

ZYLMobileCoordinator::Task<bool> ZYLMobileCoordinator::requestResolutionDecision(
    std::string hostName, core::ZYLHostInviteRecommendation recommendation) {
  resolveResolutionDecision(false);
  platform::OneShot<bool> decision;
  pendingResolutionDecision_ = decision;
  const std::string message = hostName + ZYLCopy::text(" recommends", " merekomendasikan") + " " +
                              std::to_string(recommendation.width) + "\u00D7" +
                              std::to_string(recommendation.height) + " " + ZYLCopy::text("at", "pada") + " " +
                              std::to_string(recommendation.framesPerSecond) + " FPS " +
                              ZYLCopy::text("for this session.", "untuk sesi ini.");
  setPresentation(&ZYLDashboardPresentation::connectionNotice,
                  ZYLConnectionNotice(platform::uuidV4Lower(), ZYLConnectionNoticeKind::resolutionAdjusted,
                                      ZYLCopy::text("Adjust stream quality?", "Sesuaikan kualitas stream?"), message));
  return resolutionTask(std::move(decision));
}

ZYLMobileCoordinator::Task<bool> ZYLMobileCoordinator::resolutionTask(platform::OneShot<bool> decision) {
  co_return co_await decision;
}

void ZYLMobileCoordinator::resolveResolutionDecision(bool accepted) {
  if (!pendingResolutionDecision_) return;
  // Out of the field first: each decision is answered once.
  auto decision = std::move(*pendingResolutionDecision_);
  pendingResolutionDecision_.reset();
  decision.give(accepted);
}

}  // namespace zyl::ui
