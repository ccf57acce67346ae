// This device as a stream receiver: the receiver service and the stream
// receiver, built once, their callbacks, and the runtime states they report.
#include <cmath>
#include <stdexcept>

#include "platform/main_queue.hpp"
#include "platform/secure_random.hpp"
#include "stream-core/protocol/device_codec_profile.hpp"
#include "stream-ui/coordinator/mobile_coordinator.hpp"
#include "stream-ui/presentation/copy.hpp"
#include "stream-ui/presentation/video_choice_words.hpp"

namespace zyl::ui {

namespace task = platform::task;
using core::ZYLReceiverRuntimeState;

namespace {

// Runs this device's receiving side and turns what it reports into dashboard state. startReceiver
// launches a coroutine that waits for the identity, builds the stream receiver and the service,
// and opens the service off the main queue. Callbacks that reach the coordinator hold it weakly,
// while frames go directly to the display. Runtime states end in receiverStateChanged, whether
// they come from the stream receiver or from the service. A set receiverService_ marks the role as
// built: it stops a second start and is cleared after a failed one so that a later start can try
// again.
constexpr std::string_view kDirectTouch = "directTouch";
constexpr std::string_view kReceiverUnavailable = "receiver_unavailable";

// A random version 4 UUID that names one incoming stream. Throws if the random source fails, so
// two streams do not end up sharing a zero id.
core::UUID randomGeneration() {
  core::UUID uuid;
  if (platform::fillRandom(uuid.bytes) != 0) throw std::runtime_error("random source failed");
  // The high four bits become the version, 4, and the low four stay random: 0xab turns into 0x4b.
  // In byte 8 the top two bits become the variant, binary 10, so 0xff turns into 0xbf.
  uuid.bytes[6] = static_cast<std::uint8_t>((uuid.bytes[6] & 0x0f) | 0x40);
  uuid.bytes[8] = static_cast<std::uint8_t>((uuid.bytes[8] & 0x3f) | 0x80);
  return uuid;
}

// Counts the low-frequency channel too: 5.1 gives 6 and 7.1 gives 8.
std::int64_t channelCount(ZYLAudioChannels channels) {
  switch (channels.value()) {
    case ZYLAudioChannels::stereo: return 2;
    case ZYLAudioChannels::surround51: return 6;
    case ZYLAudioChannels::surround71: return 8;
  }
  // Reached only by a value outside the three cases, which is treated as stereo.
  return 2;
}

// The words go into the settings given to the receiver service, so they are data and not labels.
// They differ from the enumerators: capped becomes "limited" and smoothest becomes "smooth".
std::string pacingWord(ZYLFramePacing pacing) {
  switch (pacing.value()) {
    case ZYLFramePacing::lowestLatency: return "latency";
    case ZYLFramePacing::balanced: return "balanced";
    case ZYLFramePacing::capped: return "limited";
    case ZYLFramePacing::smoothest: return "smooth";
  }
  return "latency";
}

// Toward zero; a stored draft is valid (1 to 100), so this only guards.
std::int64_t wholeMegabits(double megabits) {
  // Converting NaN or a value beyond the integer's range is undefined, so both give 0. In range
  // the fraction is dropped: 19.9 gives 19.
  if (!std::isfinite(megabits) || std::fabs(megabits) >= 1e15) return 0;
  return static_cast<std::int64_t>(std::trunc(megabits));
}

}  // namespace

std::string ZYLMobileCoordinator::decoderLinePrefix() {
  // libavcodec decodes in software on this build; say so, in both languages.
  return std::string(core::kCodecSummaryBackend) + " software decode \u00B7 ";
}

// Translates the user's draft into the plain numbers and words of the core type. It serves both
// the building of the service and later updates, so a new setting has to be added here to reach
// either.
core::ZYLReceiverStreamingSettings ZYLMobileCoordinator::receiverSettings(const ZYLStreamingSettingsDraft& settings) {
  // An automatic size is advertised as 1920 x 1080.
  const ZYLPixelSize size = pixelSize(settings.resolution).value_or(ZYLPixelSize{1920, 1080});
  core::ZYLReceiverStreamingSettings made;
  made.width = size.width;
  made.height = size.height;
  made.framesPerSecond = settings.framesPerSecond;
  made.bitrateMbps = wholeMegabits(settings.bitrateMbps);
  made.automaticBitrate = settings.automaticBitrate;
  // Keeps the choice that the substituted 1920 x 1080 would otherwise hide.
  made.automaticResolution = settings.resolution == ZYLResolution::automatic;
  made.codec = std::string(codecWord(settings.codec));
  made.hdr = settings.hdr;
  made.stretch = settings.stretchVideo;
  made.audioChannels = channelCount(settings.audioChannels);
  made.playAudioOnComputer = settings.playAudioOnComputer;
  made.touchscreenTrackpad = settings.touchscreenTrackpad;
  made.desktopMouse = settings.desktopMouseMode;
  made.unlockFrameRate = settings.unlockFrameRate;
  made.fullRange = settings.fullRange;
  made.framePacing = pacingWord(settings.framePacing);
  return made;
}

// Does nothing once a service exists. Before that the identity may still be awaited, so
// receiverStartTask repeats the check after its wait.
void ZYLMobileCoordinator::startReceiver() {
  if (receiverService_) return;
  receiverTask_ = receiverStartTask(weak_from_this());
}

// Locks the coordinator in short scopes between the waits, so a slow identity or a slow listener
// does not keep it alive.
ZYLMobileCoordinator::Task<> ZYLMobileCoordinator::receiverStartTask(Weak weak) {
  Task<Identity> identityTask;
  {
    const auto self = weak.lock();
    if (!self) co_return;
    identityTask = self->identityResult();
  }
  Identity identity;
  try {
    identity = co_await identityTask;
  } catch (const platform::CancellationError&) {
    co_return;
  } catch (...) {
    // A null identity stands for the failure and is reported below, once the coordinator is locked
    // again. A cancel ends the task without a message.
    identity = nullptr;
  }

  std::shared_ptr<core::ZYLReceiverService> service;
  std::function<void(const std::function<void()>&)> network;
  {
    const auto self = weak.lock();
    // Another call built the role while this one waited for the identity.
    if (!self || self->receiverService_) co_return;
    if (!identity) {
      self->setPresentation(&ZYLDashboardPresentation::receiverState, ZYLReceiverState::error);
      self->setPresentation(&ZYLDashboardPresentation::searchMessage,
                            ZYLCopy::text("Secure identity unavailable.", "Identitas aman tidak tersedia."));
      co_return;
    }
    self->buildReceiver(identity);
    // Copied out so that opening can go on without the coordinator; the copy also tells at the end
    // whether the failed service is still the current one.
    service = self->receiverService_;
    network = self->environment_.receiverNetwork;
  }

  // Opening the listener and the responder blocks: not on the main queue.
  auto open = [service, network] {
    // A wrapper from the environment, if set, runs the start inside its own call. The inner lambda
    // borrows the service by reference, so the wrapper must call it before it returns.
    if (network) {
      network([&] { service->start(); });
    } else {
      service->start();
    }
  };
  std::string failure;
  try {
    co_await task::offMain(open);
    co_return;  // the service reports ready through its state handler
  } catch (const platform::CancellationError&) {
    co_return;
  } catch (const std::exception& error) {
    // The text is copied because the exception ends with this handler, and the coordinator is not
    // locked until after it.
    failure = error.what();
  } catch (...) {
    failure = "unknown error";
  }
  const auto self = weak.lock();
  if (!self) co_return;
  self->setPresentation(&ZYLDashboardPresentation::receiverState, ZYLReceiverState::error);
  self->setPresentation(&ZYLDashboardPresentation::searchMessage,
                        ZYLCopy::text("Receiver failed", "Receiver gagal") + ": " + failure);
  // The stream receiver stays; a later start builds both anew.
  if (self->receiverService_ == service) self->receiverService_.reset();
}

void ZYLMobileCoordinator::buildReceiver(const Identity& identity) {
  const Weak weak = weak_from_this();
  // Held weakly, because the coordinator owns the display and a strong capture would keep both
  // alive in a circle.
  videoDisplay_->setFormatHandler([weak](const ZYLVideoFormat& format) {
    if (const auto self = weak.lock()) self->setPresentation(&ZYLDashboardPresentation::videoFormat, format);
  });
  // Kept in a local until the service exists too: if makeReceiverService throws, both members keep
  // their old values.
  auto receiver = makeStreamReceiver(identity);
  receiverService_ = makeReceiverService(identity);
  streamReceiver_ = std::move(receiver);
}

std::shared_ptr<core::ZYLStreamReceiver> ZYLMobileCoordinator::makeStreamReceiver(const Identity& identity) {
  const Weak weak = weak_from_this();
  // The frame callbacks own the display themselves, so they stay valid without the coordinator and
  // need no hop to reach it.
  const std::shared_ptr<ZYLVideoDisplay> display = videoDisplay_;
  core::ZYLStreamReceiver::Configuration configuration;
  configuration.identity = identity;
  configuration.trustStore = trustStore_;
  configuration.mediaCapabilities = receiverMediaCapabilities_;
  configuration.permission = [] { return true; };
  // Frames go straight to the display, which hands them to the main queue.
  configuration.frameHandler = [display](const core::ZYLVideoFrame::Ptr& frame) { display->submit(frame); };
  configuration.frameCloseHandler = [display](const core::UUID& generation) { display->fence(generation); };
  configuration.outputHandler = [weak](const core::ZYLGamepadOutput& output) {
    // Passes a copy to the main queue and locks the coordinator there, so the calling thread does
    // not hold it.
    platform::MainQueue::async([weak, output] {
      if (const auto self = weak.lock()) self->handleControllerOutput(output);
    });
  };
  configuration.statisticsHandler = [weak](const core::ZYLStreamStatistics& statistics) {
    platform::MainQueue::async([weak, statistics] {
      if (const auto self = weak.lock())
        self->setPresentation(&ZYLDashboardPresentation::streamStatistics, statistics);
    });
  };
  configuration.stateHandler = [weak](ZYLReceiverRuntimeState state, const std::string& message) {
    platform::MainQueue::async([weak, state, message] {
      const auto self = weak.lock();
      if (!self) return;
      // The service reports the state to hosts and back through its own handler.
      if (self->receiverService_) self->receiverService_->updateStreamingState(state, message);
      // Called here as well as through the service's own handler, so one state can arrive twice
      // and handling it has to bear a repeat.
      self->receiverStateChanged(state, message);
    });
  };
  return core::ZYLStreamReceiver::create(std::move(configuration));
}

// Hands the service its starting values and callbacks. Changes to the code, the settings or the
// media capabilities after this point reach it through its update calls, not by rereading the
// coordinator.
std::shared_ptr<core::ZYLReceiverService> ZYLMobileCoordinator::makeReceiverService(const Identity& identity) {
  const Weak weak = weak_from_this();
  const std::shared_ptr<ZYLMainQueueWaits> waits = serviceWaits_;
  // One snapshot supplies the name, version, code requirement and settings, so they belong to the
  // same moment.
  const auto now = current();

  // The service waits for these on its connection threads; the main queue
  // answers, within the bound, and not at all once the coordinator is gone.
  auto streamHandler = [weak, waits](const core::ZYLIncomingStreamRequest& request) {
    auto decision = waits->ask<core::ZYLIncomingStreamDecision>(
        [weak, request]() -> std::optional<Task<core::ZYLIncomingStreamDecision>> {
          const auto self = weak.lock();
          if (!self) return std::nullopt;
          // A new generation for this request, which keeps its stream apart from earlier ones.
          return self->acceptIncomingStream(request, std::nullopt, randomGeneration());
        });
    // No answer becomes a refusal with a reason, so the waiting host gets a reply either way.
    return decision.value_or(core::ZYLIncomingStreamDecision::rejected(std::string(kReceiverUnavailable)));
  };
  auto stopHandler = [weak, waits](std::optional<std::uint64_t> token) {
    const auto stopped = waits->ask<bool>([weak, token]() -> std::optional<Task<bool>> {
      const auto self = weak.lock();
      if (!self) return std::nullopt;
      return self->stopIncomingStream(token, std::nullopt, true);
    });
    // No answer counts as not stopped.
    return stopped.value_or(false);
  };
  auto cameraRequest = [weak](const core::ZYLCameraInvitation& invitation) {
    platform::MainQueue::async([weak, invitation] {
      if (const auto self = weak.lock()) self->cameraInvitationArrived(invitation);
    });
  };
  auto cameraCancel = [weak](const core::ZYLCameraInvitation& invitation) {
    platform::MainQueue::async([weak, invitation] {
      if (const auto self = weak.lock()) self->cameraInvitationWithdrawn(invitation);
    });
  };
  auto review = [weak](const core::ZYLLocalPairingReview& request) {
    // The review is shown later on the main queue; the service's thread does not wait here for the
    // user's decision.
    platform::MainQueue::async([weak, request] {
      if (const auto self = weak.lock()) self->offerLocalPairing(request, ZYLUIRole::player);
    });
  };
  auto dismiss = [weak](const std::string& requestID) {
    platform::MainQueue::async([weak, requestID] {
      if (const auto self = weak.lock()) self->dismissLocalPairing(requestID);
    });
  };
  auto state = [weak](ZYLReceiverRuntimeState runtime, const std::string& message) {
    platform::MainQueue::async([weak, runtime, message] {
      if (const auto self = weak.lock()) self->receiverStateChanged(runtime, message);
    });
  };
  return core::ZYLReceiverService::create(
      identity, trustStore_, localDeviceID_, now->deviceName, now->version, receiverAccessCode_,
      now->requiresConnectionCode, receiverSettings(now->streamingSettings), receiverMediaCapabilities_,
      kReceiverControlPort, kReceiverDiscoveryPort, std::move(streamHandler), std::move(stopHandler),
      std::move(cameraRequest), std::move(cameraCancel), std::move(review), std::move(dismiss), {},
      std::move(state));
}

// Expects the main queue, since it changes presentation and controller state directly. The message
// is a decoder description while streaming and an error text on failure.
void ZYLMobileCoordinator::receiverStateChanged(ZYLReceiverRuntimeState state, std::string message) {
  // Looks up the selection when called; with no device selected it changes nothing.
  const auto markSelected = [this](ZYLDeviceState deviceState) {
    if (const auto selected = current()->selectedDeviceID) setDeviceState(*selected, deviceState);
  };
  switch (state) {
    case ZYLReceiverRuntimeState::starting:
      setPresentation(&ZYLDashboardPresentation::receiverState, ZYLReceiverState::starting);
      return;
    case ZYLReceiverRuntimeState::ready:
      stopControllerOutput();
      setPresentation(&ZYLDashboardPresentation::receiverState, ZYLReceiverState::ready);
      markSelected(ZYLDeviceState::online);
      return;
    case ZYLReceiverRuntimeState::streaming:
      // A running stream shows as a ready receiver.
      setPresentation(&ZYLDashboardPresentation::receiverState, ZYLReceiverState::ready);
      // Tells a running stream from an idle receiver, as both show as ready.
      setPresentation(&ZYLDashboardPresentation::streaming, true);
      setPresentation(&ZYLDashboardPresentation::connectionNotice, std::nullopt);
      decoderDiagnostic_ = decoderLinePrefix() + message;
      beginControllerSession();
      markSelected(ZYLDeviceState::busy);
      return;
    case ZYLReceiverRuntimeState::error:
      // An error takes back what a stream had set up: controller output, the picture, its format
      // and statistics, the touch mode and the trackpad pointer. The next stream then starts from
      // the defaults.
      stopControllerOutput();
      setPresentation(&ZYLDashboardPresentation::receiverState, ZYLReceiverState::error);
      // Only the diagnostic gets substitute words for an empty message; the search message below
      // takes the text as it came.
      decoderDiagnostic_ =
          message.empty() ? ZYLCopy::text("Decoder stopped with an error", "Decoder berhenti karena kesalahan")
                          : message;
      setPresentation(&ZYLDashboardPresentation::streaming, false);
      videoDisplay_->close(std::nullopt, std::nullopt);
      setPresentation(&ZYLDashboardPresentation::videoFormat, std::nullopt);
      setPresentation(&ZYLDashboardPresentation::streamStatistics, std::nullopt);
      // The member and the presentation hold the same mode and are reset together so they do not
      // disagree.
      touchControlMode_ = std::string(kDirectTouch);
      setPresentation(&ZYLDashboardPresentation::requestedTouchControlMode, std::string(kDirectTouch));
      setPresentation(&ZYLDashboardPresentation::gamepadAvailable, false);
      trackpadPointer_.reset();
      // Moved from here and not earlier, because the diagnostic above still reads the message.
      setPresentation(&ZYLDashboardPresentation::searchMessage, std::move(message));
      markSelected(ZYLDeviceState::online);
      return;
  }
}

}  // namespace zyl::ui
