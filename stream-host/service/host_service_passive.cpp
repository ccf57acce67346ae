// The passive arm: the receiver the worker waits for between streams.
#include "platform/text.hpp"
#include "stream-host/service/host_service.hpp"
#include "stream-host/service/receiver_profile.hpp"

namespace zyl::host {

void HostService::armForReceiver(const std::string& accessCode, const StreamProfile& profile,
                                 ReceiverConnectionMode receiverMode) {
  const std::string code = platform::toUpper(platform::trimWhitespace(accessCode));
  if (profile.source.mode != StreamSourceMode::display && code.size() != 4) {
    {
      std::lock_guard lock(passiveLock_);
      passiveArm_.reset();
    }
    // The window arms from the main thread: the worker is told off it.
    disarmReceiverIfIdle();
    return;
  }
  PassiveArm arm{code.empty() ? 0 : sessionToken(code), code, prepared(profile, receiverMode), receiverMode};
  {
    std::lock_guard lock(passiveLock_);
    passiveArm_ = arm;
  }
  // A desktop request holds the worker; the arm comes back when it ends.
  if (desktop_->busy()) return;
  if (!code.empty()) engine_->armForReceiver(arm.token, arm.profile);
}

void HostService::clearPassiveArm() {
  std::lock_guard lock(passiveLock_);
  passiveArm_.reset();
}

void HostService::updateAudio(float volume, bool muted) {
  {
    std::lock_guard lock(passiveLock_);
    if (passiveArm_) {
      passiveArm_->profile.audioVolume = volume;
      passiveArm_->profile.audioMuted = muted;
    }
  }
  // The worker may be slow to answer: never on the caller's thread.
  engineRequests_.async([engine = std::weak_ptr<EngineProcessProxy>(engine_), volume, muted] {
    if (const auto proxy = engine.lock()) proxy->updateAudio(volume, muted);
  });
}

void HostService::restorePassiveArm() {
  {
    std::lock_guard lock(attemptLock_);
    if (quitFenced_) return;
  }
  if (desktop_->busy()) return;
  std::optional<PassiveArm> arm;
  {
    std::lock_guard lock(passiveLock_);
    arm = passiveArm_;
  }
  if (arm) engine_->armForReceiver(arm->token, arm->profile);
}

}  // namespace zyl::host
