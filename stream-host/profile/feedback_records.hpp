#pragma once
// The player's feedback datagrams as the host reads them, after unsealing.
// Each reader answers nothing for a datagram it does not accept; none
// throws. The caller compares the session token with its own. Plain values;
// pure functions callable from any thread.
#include <cstdint>
#include <optional>

#include "stream-core/protocol/byte_order.hpp"

namespace zyl::host {

// The 16-byte header: "ZFB2", version 2, player 0 to 4, a zero byte and a
// non-zero token. What follows the header is not looked at.
struct ZYLFeedbackHeader {
  std::uint8_t type = 0;
  std::uint8_t playerID = 0;
  std::uint64_t sessionToken = 0;

  static std::optional<ZYLFeedbackHeader> parse(core::ByteView bytes);
  friend bool operator==(const ZYLFeedbackHeader&, const ZYLFeedbackHeader&) = default;
};

// Type 9, exactly 48 bytes, player 0: non-zero time, target 1 to 240 fps,
// loss at most 100,000 thousandths of a percent.
struct ZYLPerformanceFeedback {
  std::uint64_t sessionToken = 0;
  double measuredFPS = 0;
  int targetFPS = 0;
  int decoderQueue = 0;
  int maximumDecoderQueue = 0;
  double lossPercent = 0;
  std::uint32_t thermalStatus = 0;
  std::uint32_t availableMemoryMB = 0;

  static std::optional<ZYLPerformanceFeedback> parse(core::ByteView bytes);
  friend bool operator==(const ZYLPerformanceFeedback&, const ZYLPerformanceFeedback&) = default;
};

// Types 7 (start-up) and 8 (recovery), exactly 32 bytes, player 0: a zero
// word after a non-zero duration, and a non-zero time.
struct ZYLTimingFeedback {
  std::uint8_t type = 0;
  std::uint64_t sessionToken = 0;
  std::uint32_t durationMicros = 0;
  std::uint64_t timestampMicros = 0;

  static std::optional<ZYLTimingFeedback> parse(core::ByteView bytes);
  friend bool operator==(const ZYLTimingFeedback&, const ZYLTimingFeedback&) = default;
};

// Type 10, exactly 32 bytes, player 0: frames first..last (first <= last)
// were lost; the trailing eight bytes are zero.
struct ZYLReferenceInvalidation {
  std::uint64_t sessionToken = 0;
  std::uint32_t firstFrameID = 0;
  std::uint32_t lastFrameID = 0;

  static std::optional<ZYLReferenceInvalidation> parse(core::ByteView bytes);
  friend bool operator==(const ZYLReferenceInvalidation&, const ZYLReferenceInvalidation&) = default;
};

// The player's "ZCTL" user exit, exactly 16 bytes with a non-zero token.
// Anything else on the control connection is foreign.
struct ZYLSessionControl {
  std::uint64_t sessionToken = 0;

  static std::optional<ZYLSessionControl> parse(core::ByteView bytes);
  friend bool operator==(const ZYLSessionControl&, const ZYLSessionControl&) = default;
};

}  // namespace zyl::host
