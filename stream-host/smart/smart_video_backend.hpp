#pragma once
// The host's video encoder as the WebRTC library sees it: the library's
// encoder forwards its initialise, encode, rate and release calls here, and
// each encoded frame, or the news that a frame was dropped, goes back
// through the owning session. One backend per host-role session; the
// session holds it (and so keeps the hooks' owner valid) for as long as the
// library may call, and the backend holds the session weakly.
//
// Frames: a frame the backend accepts (1) is retained once and released
// exactly once, when the encoder is done with it, whether it was encoded,
// dropped, flushed by `release`, or finished after the backend was gone. A
// skipped (0) or refused (−1) frame is never retained. A frame is either
// delivered or reported as dropped, never both.
//
// Threads: the library calls the entry points one at a time, from its
// encoder thread. Outputs and completions run on the encoder's thread and
// reach only the frames in flight, never this object, so the encoder is
// never torn down on its own thread. No lock is held while calling out.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "smart-client/session/smart_outputs.hpp"
#include "smart-client/session/smart_session.hpp"
#include "stream-host/encoding/hardware_video_encoder.hpp"
#include "webrtc-peer/zyl_webrtc.h"

namespace zyl::host {

class ZYLSmartVideoBackend final : public smart::ZYLSmartEncoder,
                                   public std::enable_shared_from_this<ZYLSmartVideoBackend> {
 public:
  // One frame encoding and one waiting: the encoder works on one at a time,
  // so every further frame would only wait, a frame interval or more behind
  // the screen; the library drops a frame it is told "not now" and offers
  // the next.
  static constexpr std::size_t kMostInFlight = 2;
  static constexpr std::int64_t kTimescale = 1'000'000;

  // `platform` is what the encoders stand on (tests replace it).
  static std::shared_ptr<ZYLSmartVideoBackend> make(std::weak_ptr<smart::ZYLSmartSession> owner,
                                                    HardwareVideoEncoder::Platform platform = {});
  // What a host-role session is given to make its encoder with.
  static smart::ZYLSmartSession::MakeEncoder factory();

  ~ZYLSmartVideoBackend() override;
  ZYLSmartVideoBackend(const ZYLSmartVideoBackend&) = delete;
  ZYLSmartVideoBackend& operator=(const ZYLSmartVideoBackend&) = delete;

  zyl_webrtc_video_backend encoderHooks() const override;

  // What the entry points do once their owner was checked.
  std::int32_t initialize(const char* json, std::uint32_t length);
  std::int32_t encode(const zyl_webrtc_frame* frame, bool forceKeyFrame);
  std::int32_t setRates(std::uint32_t bitsPerSecond, double framesPerSecond);
  void release();

  int width() const { return width_; }
  int height() const { return height_; }

 private:
  struct Passkey {};

 public:
  ZYLSmartVideoBackend(Passkey, std::weak_ptr<smart::ZYLSmartSession> owner, HardwareVideoEncoder::Platform platform);

 private:
  struct Stamp {
    std::uint32_t rtp = 0;
    std::uint32_t epoch = 0;
    std::int64_t capture = 0;
  };
  // The frames in flight by capture time, shared with the encoder's answers.
  struct Ledger {
    std::weak_ptr<smart::ZYLSmartSession> owner;
    std::mutex lock;
    std::map<std::uint64_t, Stamp> encoding;

    std::optional<Stamp> take(std::uint64_t capture);
  };

  static void encoded(const std::weak_ptr<Ledger>& ledger, std::vector<std::uint8_t> bytes, std::uint64_t capture,
                      bool keyFrame);
  static void completed(const std::weak_ptr<Ledger>& ledger, std::uint64_t capture);
  bool permitted() const;

  HardwareVideoEncoder::Platform platform_;
  std::shared_ptr<Ledger> ledger_ = std::make_shared<Ledger>();
  // Read and written by the entry points only, which the library never overlaps.
  std::unique_ptr<HardwareVideoEncoder> encoder_;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace zyl::host
