/*
 * Refuses every request to open a playback, and takes an existing one apart in stages. stop() can
 * be called early and again by the destructor, because both the flag and the audio player tolerate
 * a second stop. The flag and the engine handle sit under separate mutexes.
 */
#include "stream-core/receiver/local_smart_playback.hpp"

#include "stream-core/protocol/core_errors.hpp"

namespace zyl::core {

std::shared_ptr<ZYLLocalSmartPlayback> ZYLLocalSmartPlayback::open(const Bytes&, const platform::Json&,
                                                                   std::shared_ptr<ZYLLocalDesktopPermission>, bool,
                                                                   ZYLLocalSmartSetup::Exchange, VideoSink) {
  throw ZYLControlError::rejected(0, "ZYL Smart Engine unavailable");
}

ZYLLocalSmartPlayback::ZYLLocalSmartPlayback(zyl_apple_rtc_api* api, zyl_apple_rtc_signals* signals,
                                             std::shared_ptr<ZYLLocalDesktopPermission> permission,
                                             ZYLLocalSmartSetup::Exchange exchange, platform::Json profile,
                                             std::shared_ptr<ZYLOpusPlayer> audio, VideoSink video)
    : api_(api),
      signals_(signals),
      permission_(std::move(permission)),
      exchange_(std::move(exchange)),
      profile_(std::move(profile)),
      audio_(std::move(audio)),
      video_(std::move(video)) {}

ZYLLocalSmartPlayback::~ZYLLocalSmartPlayback() {
  stop();
  void* handle = nullptr;
  {
    // The handle is swapped for null before the wait, so it can no longer be picked up while
    // counted calls run out; waiting releases the mutex, which lets the count fall.
    std::unique_lock native(nativeMutex_);
    handle = std::exchange(handle_, nullptr);
    native_.wait(native, [this] { return nativeUses_ == 0; });
  }
  if (handle != nullptr && api_ != nullptr) {
    if (api_->cancel != nullptr) api_->cancel(handle);
    if (api_->destroy != nullptr) api_->destroy(handle);
  }
  zyl_apple_rtc_signals_destroy(signals_);
  zyl_apple_rtc_unload(api_);
}

void ZYLLocalSmartPlayback::stop() {
  {
    std::lock_guard guard(lock_);
    stopped_ = true;
  }
  // Done outside lock_, so isStopped() does not wait for the audio output.
  if (audio_) audio_->stop();
}

bool ZYLLocalSmartPlayback::isStopped() const {
  std::lock_guard guard(lock_);
  return stopped_;
}

}  // namespace zyl::core
