#include "stream-host/sender/feedback_reader.hpp"

#include <algorithm>
#include <limits>

namespace zyl::host {
namespace {

enum FeedbackType : std::uint8_t {
  kPing = 1,
  kPong = 2,
  kKeyFrameRequest = 3,
  kInput = 4,
  kNetwork = 5,
  kAudioSync = 6,
  kStartupTiming = 7,
  kReferenceInvalidation = 10,
};

constexpr std::size_t kReportSize = 40;
// How far an input event's player time may lie from the host's, after the
// clock offset: a little ahead (clock jitter), at most a quarter second behind.
constexpr std::int64_t kEarliestInputAgeMicros = -100'000;
constexpr std::int64_t kLatestInputAgeMicros = 250'000;

bool fitsInt64(__int128 value) {
  return value >= std::numeric_limits<std::int64_t>::min() && value <= std::numeric_limits<std::int64_t>::max();
}

}  // namespace

ZYLFeedbackReader::Action ZYLFeedbackReader::read(core::ByteView plaintext, std::uint64_t nowNanoseconds) {
  const auto header = ZYLFeedbackHeader::parse(plaintext);
  if (!header || header->sessionToken != sessionToken_) return {};
  // Only input names a controller player; everything else comes from player 0.
  if (header->playerID != 0 && header->type != kInput) return {};
  const std::uint64_t nowMicros = nowNanoseconds / 1'000;

  switch (header->type) {
    case kPing:
      if (plaintext.size() == kPingSize) return ping(plaintext, nowMicros);
      return {};
    case kKeyFrameRequest:
      return AdmitRecovery{};
    case kInput:
      if (const auto event = RemoteInputEvent::parse(plaintext)) return input(*event, nowMicros);
      break;
    case kNetwork:
      if (plaintext.size() != kReportSize) break;
      return ZYLTransportFeedback{ZYLTransportFeedback::Network{
          .rttMicros = core::u32(plaintext, 16),
          .received = core::u32(plaintext, 20),
          .lost = core::u32(plaintext, 24),
          .decoderQueue = core::u16(plaintext, 28),
          .mediaQueue = core::u16(plaintext, 30),
      }};
    case kAudioSync:
      if (plaintext.size() != kReportSize) break;
      return ZYLTransportFeedback{ZYLTransportFeedback::AVSync{
          .driftMicros = static_cast<std::int32_t>(core::u32(plaintext, 16)),
          .underruns = core::u32(plaintext, 20),
      }};
    case kReferenceInvalidation:
      // The lost frames are not used: the answer is a key frame either way.
      if (ZYLReferenceInvalidation::parse(plaintext)) return AdmitRecovery{};
      break;
    default:
      break;
  }
  return reportOrTiming(plaintext);
}

ZYLFeedbackReader::Action ZYLFeedbackReader::ping(core::ByteView plaintext, std::uint64_t nowMicros) {
  const std::uint64_t playerMicros = core::u64(plaintext, 24);
  if (playerMicros != 0) {
    const __int128 offset = static_cast<__int128>(nowMicros) - static_cast<__int128>(playerMicros);
    if (fitsInt64(offset)) clientClockOffsetMicros_ = static_cast<std::int64_t>(offset);
  }
  Pong pong;
  std::copy(plaintext.begin(), plaintext.end(), pong.bytes.begin());
  pong.bytes[5] = kPong;
  for (int i = 0; i < 8; ++i) pong.bytes[16 + i] = static_cast<std::uint8_t>(nowMicros >> (56 - 8 * i));
  return pong;
}

ZYLFeedbackReader::Action ZYLFeedbackReader::input(const RemoteInputEvent& event, std::uint64_t nowMicros) {
  // Repeated or older than the last accepted one (32-bit wrapping order).
  if (hasInputSequence_ && static_cast<std::int32_t>(event.sequence - lastInputSequence_) <= 0) return {};
  hasInputSequence_ = true;
  lastInputSequence_ = event.sequence;

  if (event.clientTimestampMicros != 0 && clientClockOffsetMicros_) {
    const __int128 hostTime = static_cast<__int128>(event.clientTimestampMicros) + *clientClockOffsetMicros_;
    const __int128 age = static_cast<__int128>(nowMicros) - hostTime;
    if (!fitsInt64(hostTime) || !fitsInt64(age) || age < kEarliestInputAgeMicros || age > kLatestInputAgeMicros) {
      return {};
    }
  }
  return ZYLTransportFeedback{event};
}

ZYLFeedbackReader::Action ZYLFeedbackReader::reportOrTiming(core::ByteView plaintext) {
  if (auto performance = ZYLPerformanceFeedback::parse(plaintext)) return ZYLTransportFeedback{*performance};
  const auto timing = ZYLTimingFeedback::parse(plaintext);
  if (!timing) return {};
  if (timing->type == kStartupTiming) {
    return ZYLTransportFeedback{ZYLTransportFeedback::Startup{timing->durationMicros}};
  }
  return FinishRecovery{ZYLTransportFeedback{ZYLTransportFeedback::Recovered{timing->durationMicros}}};
}

}  // namespace zyl::host
