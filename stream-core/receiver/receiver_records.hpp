#pragma once
// The small records the stream receiver hands to its callers: decoded
// frames, statistics, playback options, touch phases and the receiver's
// error. All are immutable once built and may cross threads.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/pixel_buffer.hpp"
#include "stream-core/protocol/core_errors.hpp"

namespace zyl::core {

// A stream start generation.
struct UUID {
  std::array<std::uint8_t, 16> bytes{};
  friend bool operator==(const UUID&, const UUID&) = default;
};

// One decoded picture. Shared by reference (ZYLVideoFrame::Ptr) and equal
// only to itself, as two pictures with the same values are still two frames.
class ZYLVideoFrame {
 public:
  using Ptr = std::shared_ptr<const ZYLVideoFrame>;

  ZYLVideoFrame(platform::PixelBuffer pixelBuffer, std::uint64_t timestampMicros, bool isHDR,
                std::uint64_t sessionToken, std::optional<UUID> generation)
      : pixelBuffer(std::move(pixelBuffer)),
        timestampMicros(timestampMicros),
        sessionToken(sessionToken),
        generation(generation),
        isHDR(isHDR) {}
  ZYLVideoFrame(const ZYLVideoFrame&) = delete;
  ZYLVideoFrame& operator=(const ZYLVideoFrame&) = delete;

  int width() const { return pixelBuffer.width(); }
  int height() const { return pixelBuffer.height(); }
  friend bool operator==(const ZYLVideoFrame& a, const ZYLVideoFrame& b) { return &a == &b; }

  const platform::PixelBuffer pixelBuffer;
  const std::uint64_t timestampMicros;
  const std::uint64_t sessionToken;
  const std::optional<UUID> generation;
  const bool isHDR;
};

struct ZYLStreamStatistics {
  double measuredFramesPerSecond = 0;
  std::int64_t targetFramesPerSecond = 0;
  double networkRoundTripMilliseconds = 0;
  double packetLossPercent = 0;
  std::uint32_t droppedVideoFrames = 0;
  std::uint32_t recoveredVideoFrames = 0;
  std::int64_t decoderQueue = 0;
  std::int64_t maximumDecoderQueue = 0;
  std::uint32_t audioBufferedFrames = 0;
  std::uint32_t audioUnderruns = 0;
  double audioVideoDriftMilliseconds = 0;

  friend bool operator==(const ZYLStreamStatistics&, const ZYLStreamStatistics&) = default;
};

struct ZYLStreamPlaybackOptions {
  enum class FramePacing { lowestLatency, balanced, capped, smoothest };

  bool reducePresentationFrameRate;
  FramePacing framePacing;
  double displayRefreshRate;
  bool equalizerEnabled;
  bool videoOnly;

  friend bool operator==(const ZYLStreamPlaybackOptions&, const ZYLStreamPlaybackOptions&) = default;
};
using FramePacing = ZYLStreamPlaybackOptions::FramePacing;

// The raw texts "lowestLatency", "balanced", "capped", "smoothest"; any
// other text (also one in another case) gives nothing.
std::optional<FramePacing> framePacingFromRawValue(std::string_view rawValue);
std::string_view rawValue(FramePacing pacing);

enum class ZYLRemoteTouchPhase : std::uint8_t { ended = 0, began = 1, moved = 2 };
// Raw values above 2 give nothing.
std::optional<ZYLRemoteTouchPhase> remoteTouchPhase(std::uint8_t rawValue);

// The receiver's error; no user-visible text of its own.
class ZYLStreamReceiverError : public Error {
 public:
  enum class Case {
    decoderUnavailable,
    unsupportedFormat,
    invalidSecurityHeader,
    socketUnavailable,
    audioUnavailable,
    streamStopped,
    hostRefused
  };

  static ZYLStreamReceiverError decoderUnavailable(std::int32_t status) { return {Case::decoderUnavailable, status}; }
  static ZYLStreamReceiverError unsupportedFormat() { return {Case::unsupportedFormat, 0}; }
  static ZYLStreamReceiverError invalidSecurityHeader() { return {Case::invalidSecurityHeader, 0}; }
  static ZYLStreamReceiverError socketUnavailable() { return {Case::socketUnavailable, 0}; }
  static ZYLStreamReceiverError audioUnavailable() { return {Case::audioUnavailable, 0}; }
  static ZYLStreamReceiverError streamStopped() { return {Case::streamStopped, 0}; }
  // The host refused this session (its refusal record instead of a hello), with the record's reason code.
  static ZYLStreamReceiverError hostRefused(std::uint8_t reason) { return {Case::hostRefused, reason}; }

  Case kind() const { return kind_; }
  // The platform status of decoderUnavailable, the reason code of hostRefused; 0 otherwise.
  std::int32_t status() const { return status_; }
  // The case word.
  const char* what() const noexcept override;
  // The case with its payload: "decoderUnavailable(-12909)", "hostRefused(1)", "unsupportedFormat".
  std::string description() const;

  friend bool operator==(const ZYLStreamReceiverError& a, const ZYLStreamReceiverError& b) {
    return a.kind_ == b.kind_ && a.status_ == b.status_;
  }

 private:
  ZYLStreamReceiverError(Case kind, std::int32_t status) : kind_(kind), status_(status) {}
  Case kind_;
  std::int32_t status_;
};

}  // namespace zyl::core
