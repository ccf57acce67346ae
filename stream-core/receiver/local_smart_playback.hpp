#pragma once
// Playback of a local desktop stream through the local smart (WebRTC)
// engine. The engine is not available on this system, so open() always
// fails; a playback object built around an engine table still tears the
// engine down in the fixed order when its last reference goes.
//
// Shared ownership; stop() and destruction may run on any thread.
// Destruction blocks while an engine call is in progress (nativeUses > 0).
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/json.hpp"
#include "platform/pixel_buffer.hpp"
#include "stream-core/local/local_desktop_media.hpp"
#include "stream-core/local/local_rtc_api.hpp"
#include "stream-core/receiver/opus_player.hpp"
#include "stream-core/receiver/video_decoder.hpp"

namespace zyl::core {

class ZYLLocalSmartPlayback {
 public:
  using VideoSink = std::function<void(const platform::PixelBuffer& frame, std::uint64_t timestampMicros)>;

  struct Stamp {
    std::uint32_t rtp = 0;
    std::int64_t capture = 0;
    std::uint32_t epoch = 0;
  };
  struct Results {
    std::vector<Bytes> values;
  };

  // Opens the engine for one stream. Always throws
  // ZYLControlError::rejected(0, "ZYL Smart Engine unavailable") here.
  static std::shared_ptr<ZYLLocalSmartPlayback> open(const Bytes& configuration, const platform::Json& profile,
                                                     std::shared_ptr<ZYLLocalDesktopPermission> permission,
                                                     bool equalizerEnabled, ZYLLocalSmartSetup::Exchange exchange,
                                                     VideoSink video);

  // Takes ownership of `api` and `signals` (either may be null).
  ZYLLocalSmartPlayback(zyl_apple_rtc_api* api, zyl_apple_rtc_signals* signals,
                        std::shared_ptr<ZYLLocalDesktopPermission> permission, ZYLLocalSmartSetup::Exchange exchange,
                        platform::Json profile, std::shared_ptr<ZYLOpusPlayer> audio, VideoSink video);
  // Sets `stopped`, stops the audio, waits for engine calls to end, cancels
  // and destroys the engine session, then frees the signals and the table.
  ~ZYLLocalSmartPlayback();
  ZYLLocalSmartPlayback(const ZYLLocalSmartPlayback&) = delete;
  ZYLLocalSmartPlayback& operator=(const ZYLLocalSmartPlayback&) = delete;

  // Sets `stopped` and stops the audio player; the receiver's stop calls it.
  void stop();
  bool isStopped() const;

 private:
  zyl_apple_rtc_api* const api_;
  zyl_apple_rtc_signals* const signals_;
  const std::shared_ptr<ZYLLocalDesktopPermission> permission_;
  const ZYLLocalSmartSetup::Exchange exchange_;
  const platform::Json profile_;
  const std::shared_ptr<ZYLOpusPlayer> audio_;
  const VideoSink video_;

  mutable std::mutex lock_;
  std::mutex nativeMutex_;
  std::condition_variable native_;
  void* handle_ = nullptr;  // under nativeMutex_
  std::int64_t nativeUses_ = 0;  // under nativeMutex_
  bool stopped_ = false;
  bool bound_ = false;
  bool mediaReady_ = false;
  std::optional<std::map<std::string, std::string>> receivedDTLS_;
  std::optional<platform::Json> transcript_;
  std::shared_ptr<ZYLVideoDecoder> decoder_;
  std::map<std::uint64_t, Stamp> frames_;
  std::uint64_t sequence_ = 0;
  std::vector<Bytes> events_;
  std::int64_t eventBytes_ = 0;
  bool overflow_ = false;
};

}  // namespace zyl::core
