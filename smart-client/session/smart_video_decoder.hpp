#pragma once
// The player's receiving video decoder as the WebRTC library sees it: the
// hooks record handed over at the session's creation, with the decoder as
// owner (not retained: the session keeps the decoder while the library may
// call). The library's decoder hands each received frame to `decode`; the
// hardware decoder gives the picture back on its own thread, and the
// picture goes to the session's `decoded` with the RTP timestamp, media
// epoch and capture time its frame came with.
//
// Threads: the library calls the hooks one at a time (initialize, decode,
// release and reset never overlap), from its own threads. Pictures arrive on
// the hardware decoder's thread and reach only the stamps, never this
// object, so the hardware decoder is always let go on a hook's thread or
// the owner's, never on its own (its teardown waits for that thread).
//
// Every refusal answers −1 (0 for a frame refused while 16 are in flight);
// nothing is raised or logged.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "codec-preparation/hardware_video_decoder.hpp"
#include "codec-preparation/video_decode_session.hpp"
#include "webrtc-peer/zyl_webrtc.h"

namespace zyl::smart {

class ZYLSmartSession;

class ZYLSmartVideoDecoder {
 public:
  static constexpr std::size_t kLargestDescription = 4'096;
  static constexpr std::uint32_t kLargestFrame = 16'777'216;
  static constexpr std::size_t kMostInFlight = 16;

  // `sessions` makes the hardware decoders' sessions (tests replace it).
  explicit ZYLSmartVideoDecoder(std::weak_ptr<ZYLSmartSession> owner,
                                codec::DecodeSessionFactory sessions = codec::libavDecodeSessionFactory());
  ~ZYLSmartVideoDecoder();
  ZYLSmartVideoDecoder(const ZYLSmartVideoDecoder&) = delete;
  ZYLSmartVideoDecoder& operator=(const ZYLSmartVideoDecoder&) = delete;

  // Valid while this decoder lives.
  zyl_webrtc_decoder_backend hooks();

  // What the hooks do once their pointers were checked.
  std::int32_t initialize(std::string_view description);
  std::int32_t decode(const zyl_webrtc_encoded& frame);
  void release();
  std::int32_t reset();

 private:
  struct Stamp {
    std::uint32_t rtp = 0;
    std::uint32_t epoch = 0;
    std::int64_t capture = 0;
  };
  // The frames in flight, shared with the pictures' way back.
  struct Stamps {
    std::weak_ptr<ZYLSmartSession> owner;
    std::mutex lock;
    std::map<std::uint64_t, Stamp> inFlight;
    std::uint64_t sequence = 0;  // the last one given out; never reset

    std::optional<Stamp> take(std::uint64_t sequence);
    void clear();
  };

  static void deliver(const std::weak_ptr<Stamps>& stamps, std::int32_t width, std::int32_t height,
                      platform::PixelBuffer picture, std::uint64_t sequence);
  bool permitted() const;

  std::shared_ptr<Stamps> stamps_ = std::make_shared<Stamps>();
  codec::DecodeSessionFactory sessions_;
  // Read and written by the hooks only, which the library never overlaps.
  std::unique_ptr<codec::ZYLHardwareVideoDecoder> decoder_;
};

}  // namespace zyl::smart
