// Casting to a television receiver: claim the activity, prepare the
// application, check the receiver and the profile, configure the worker,
// ask the receiver to connect, launch, and watch for the media connection.
#include <array>
#include <atomic>
#include <chrono>
#include <exception>
#include <utility>

#include "platform/global_queue.hpp"
#include "platform/main_queue.hpp"
#include "platform/secure_random.hpp"
#include "platform/user_defaults.hpp"
#include "smart-client/desktop/desktop_wire.hpp"
#include "stream-host/codecs/runtime_video_capabilities.hpp"
#include "stream-host/codecs/tv_capability.hpp"
#include "stream-host/secure-control/local_ipv4_address.hpp"
#include "stream-host/secure-control/secure_control_error.hpp"
#include "stream-host/secure-control/trust_store.hpp"
#include "stream-host/service/application_settings.hpp"
#include "stream-host/service/cast_rules.hpp"
#include "stream-host/service/host_service.hpp"
#include "stream-host/service/receiver_profile.hpp"

namespace zyl::host {
namespace {

using namespace std::chrono_literals;
using platform::Json;

constexpr std::chrono::duration<double> kReceiverTimeout = 6s;
constexpr platform::Nanoseconds kMediaWatchdog = 10s;
constexpr const char* kNoMediaConnection = "TV tidak membuka koneksi media dalam 10 detik";

template <class Hook>
Hook copied(std::mutex& lock, const Hook& hook) {
  std::lock_guard guard(lock);
  return hook;
}

std::exception_ptr revoked() { return std::make_exception_ptr(ZYLSecureControlError::accessRevoked()); }

}  // namespace

std::uint64_t HostService::trustGeneration() const {
  return options_.system.trustGeneration ? options_.system.trustGeneration() : ZYLTrustStore::shared().generation();
}

void HostService::cast(std::string tvAddress, std::string accessCode, StreamProfile profile,
                       ReceiverConnectionMode receiverMode, bool requestTakeover, std::string launchMode,
                       std::optional<std::uint64_t> authorizationEpoch, CastCompletion completion) {
  auto answer = [completion = std::move(completion)](std::exception_ptr error) {
    platform::MainQueue::async([completion, error] {
      if (completion) completion(error);
    });
  };
  if (desktop_->busy()) return answer(std::make_exception_ptr(smart::DesktopWire::Failure::unsupported()));
  HostSessionBinding binding;
  try {
    binding = HostSessionBinding{platform::uuidV4Lower(), tvAddress, accessCode, tvAddress};
  } catch (const std::exception&) {
    return answer(std::current_exception());
  }
  {
    std::lock_guard lock(attemptLock_);
    if (quitFenced_ || activityBinding_) {
      return answer(std::make_exception_ptr(ZYLSecureControlError::unavailable("Host sedang digunakan")));
    }
    activityBinding_ = binding;
  }
  republish();
  if (const auto hook = copied(hooksLock_, activityChanged_)) hook();

  // Every failure from here on gives the activity back first; whichever path
  // reports first is the only one heard.
  CastReport report = [weak = weak_from_this(), id = binding.id, answer,
                       reported = std::make_shared<std::atomic<bool>>(false)](std::exception_ptr error) {
    if (reported->exchange(true)) return;
    if (error) {
      if (const auto self = weak.lock()) self->finishActivity(id);
    }
    answer(error);
  };

  CastRequest request{std::move(tvAddress), std::move(accessCode), std::move(profile), receiverMode, requestTakeover,
                      std::move(launchMode), 0, binding.id};
  request.epoch = authorizationEpoch ? *authorizationEpoch : trustGeneration();
  if (trustGeneration() != request.epoch) return report(revoked());

  const auto settings =
      MacApplicationSettings::load(applicationProfile(request.launchMode), platform::UserDefaults::standard());
  const std::string mode = request.launchMode;
  applicationSession_->prepare(
      mode, settings,
      [weak = weak_from_this(), request = std::move(request), report](std::optional<platform::DomainError> error) {
        const auto self = weak.lock();
        if (!self) return;
        if (error) return report(std::make_exception_ptr(platform::DomainFailure(*error)));
        if (self->trustGeneration() != request.epoch) {
          self->applicationSession_->stop([report] { report(revoked()); });
          return;
        }
        self->beginCast(request, report);
      });
}

void HostService::beginCast(CastRequest request, CastReport report) {
  std::uint64_t attempt = 0;
  {
    std::lock_guard lock(attemptLock_);
    attempt = ++castAttempt_;
  }
  // The receiver round trips block for seconds; the commit inside hops
  // synchronously onto the lifecycle queue, so this never runs there.
  platform::GlobalQueue::async(
      platform::GlobalQueue::Priority::userInitiated,
      [self = shared_from_this(), request = std::move(request), report = std::move(report), attempt]() mutable {
        try {
          self->castWork(request, attempt);
        } catch (...) {
          return self->castFailed(request.binding, std::current_exception(), report);
        }
        const std::weak_ptr<HostService> weak = self;
        self->lifecycleQueue_.after(kMediaWatchdog, [weak, attempt] {
          platform::GlobalQueue::async(platform::GlobalQueue::Priority::utility, [weak, attempt] {
            if (const auto service = weak.lock()) service->castWatchdog(attempt);
          });
        });
        platform::MainQueue::async([weak, request, report] {
          if (const auto service = weak.lock()) service->launchCast(request, report);
        });
      });
}

void HostService::castWork(CastRequest& job, std::uint64_t) {
  const auto moved = [&] { return trustGeneration() != job.epoch; };
  if (moved()) throw ZYLSecureControlError::accessRevoked();
  StreamProfile profile = prepared(job.profile, job.receiverMode);

  if (!castCompatible(tvInfo(job.tvAddress))) throw CastErrors::incompatible();
  const auto capabilities = request(job.tvAddress, "GET", "/v1/capabilities", job.accessCode, std::nullopt,
                                    std::nullopt, kReceiverTimeout);
  TVCapabilitySnapshot snapshot;
  try {
    snapshot = platform::parseJson(std::string_view(reinterpret_cast<const char*>(capabilities.data()),
                                                    capabilities.size()))
                   .get<TVCapabilitySnapshot>();
  } catch (const std::exception&) {
    throw CastErrors::capabilitiesUnreadable();
  }
  profile = snapshot.resolved(profile);

  const CastProfileSupport support{
      [](StreamEncoderMode mode, StreamColorRange range) { return RuntimeVideoCapabilities::h264444(mode, range); },
      [this] { return options_.system.upscalerAvailable ? options_.system.upscalerAvailable() : spatialUpscalerAvailable(); }};
  if (auto failure = castProfileFailure(profile, support)) throw std::move(*failure);

  std::string hostAddress = "127.0.0.1";  // an emulator reaches the host through loopback
  if (job.receiverMode == ReceiverConnectionMode::physicalTV) {
    if (const auto limit = snapshot.limitation(profile); limit && !limit->empty()) throw CastErrors::limitation(*limit);
    const auto route = localIPv4Address(job.tvAddress);
    if (!route) throw CastErrors::noRoute();
    hostAddress = *route;
  }

  // The owner check only refuses what it can read.
  std::optional<platform::Bytes> status;
  try {
    status = request(job.tvAddress, "GET", "/v1/status", job.accessCode, std::nullopt, std::nullopt, kReceiverTimeout);
  } catch (const std::exception&) {
  }
  if (status) {
    if (auto refusal = castOwnerRefusal(*status, hostID_, job.requestTakeover)) throw std::move(*refusal);
  }
  if (moved()) throw ZYLSecureControlError::accessRevoked();

  std::optional<std::uint64_t> drawn;
  if (options_.system.castRandom) {
    drawn = options_.system.castRandom();
  } else {
    std::array<std::uint8_t, 8> bytes{};
    if (platform::fillRandom(bytes) == 0) {
      drawn = 0;
      for (const auto byte : bytes) drawn = (*drawn << 8) | byte;
    }
  }
  if (!drawn) throw ZYLSecureControlError::unavailable("Gagal membuat token sesi");
  const std::uint64_t token = castToken(*drawn);

  displayModeCoordinator_->apply(profile);
  if (profile.source.mode == StreamSourceMode::region && profile.source.region) {
    const auto displays = options_.displays ? options_.displays : platform::systemDisplayService();
    if (const auto display = displays->display(profile.source.displayID)) {
      const auto& bounds = display->bounds;
      profile.source.region = profile.source.region->clamped(DisplayRect{bounds.x, bounds.y, bounds.width, bounds.height});
    }
  }

  std::exception_ptr failure;
  lifecycleQueue_.sync([&] {
    try {
      commitCast(job, profile, token, hostAddress);
    } catch (...) {
      failure = std::current_exception();
    }
  });
  if (failure) std::rethrow_exception(failure);
}

void HostService::commitCast(const CastRequest& job, const StreamProfile& profile, std::uint64_t token,
                             const std::string& hostAddress) {
  if (!canCommit(job.binding)) throw CastErrors::cancelled();
  engine_->configure(token, profile);
  if (trustGeneration() != job.epoch) throw ZYLSecureControlError::accessRevoked();
  const CastBodyValues values{hostAddress,
                              hostID_,
                              receiverHostName(),
                              engine_->gamepadStatus().isReady(),
                              token,
                              job.requestTakeover};
  (void)request(job.tvAddress, "POST", "/v1/zyl-cast", job.accessCode, castRequestBody(profile, values), std::nullopt,
                kReceiverTimeout);
  if (trustGeneration() != job.epoch) throw ZYLSecureControlError::accessRevoked();
}

void HostService::launchCast(const CastRequest& job, CastReport report) {
  if (canCommit(job.binding) && trustGeneration() == job.epoch) {
    applicationSession_->launch(
        job.launchMode, [weak = weak_from_this(), id = job.binding, report](std::optional<platform::DomainError> error) {
          const auto self = weak.lock();
          if (!self) return;
          bool current = false;
          {
            std::lock_guard lock(self->attemptLock_);
            current = self->activityBinding_ && self->activityBinding_->id == id;
          }
          if (!current || !self->canCommit(id)) return report(std::make_exception_ptr(CastErrors::cancelled()));
          if (!error) return report(nullptr);
          self->stopForQuit(id, [weak, error = *error, report](bool) {
            if (const auto service = weak.lock()) service->applicationSession_->reportFailure(error.description);
            report(std::make_exception_ptr(platform::DomainFailure(error)));
          });
        });
    return;
  }
  // The worker may take seconds to answer: not on the main thread.
  platform::GlobalQueue::async(platform::GlobalQueue::Priority::userInitiated,
                               [self = shared_from_this(), id = job.binding, report] {
                                 bool current = false;
                                 {
                                   std::lock_guard lock(self->attemptLock_);
                                   current = self->activityBinding_ && self->activityBinding_->id == id;
                                 }
                                 if (current) self->engine_->endConfiguredSession();
                                 self->displayModeCoordinator_->finish(false);
                                 self->applicationSession_->stop([report] { report(revoked()); });
                               });
}

void HostService::castWatchdog(std::uint64_t attempt) {
  {
    std::lock_guard lock(attemptLock_);
    if (castAttempt_ != attempt) return;
  }
  if (engine_->hasActiveClient()) return;
  engine_->endConfiguredSession();
  displayModeCoordinator_->finish(false);
  restorePassiveArm();
  platform::MainQueue::async([weak = weak_from_this()] {
    const auto self = weak.lock();
    if (!self) return;
    std::function<void(const std::string&)> hook;
    {
      std::lock_guard lock(self->hooksLock_);
      self->status_ = kNoMediaConnection;
      hook = self->onStatus_;
    }
    self->republish();
    if (hook) hook(kNoMediaConnection);
    // The activity stays claimed: whoever stops it ends it.
    self->applicationSession_->stop([weak] {
      const auto service = weak.lock();
      if (!service) return;
      if (const auto ended = copied(service->hooksLock_, service->onSessionEnded_)) ended();
    });
  });
}

void HostService::castFailed(const std::string& binding, std::exception_ptr error, CastReport report) {
  bool current = false;
  {
    std::lock_guard lock(attemptLock_);
    current = activityBinding_ && activityBinding_->id == binding;
  }
  if (!current) {
    platform::MainQueue::async([report, error] { report(error); });
    return;
  }
  engine_->endConfiguredSession();
  displayModeCoordinator_->finish(true);
  restorePassiveArm();
  applicationSession_->stop([report, error] { report(error); });
}

}  // namespace zyl::host
