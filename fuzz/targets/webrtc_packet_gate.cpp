// A datagram through the session's transport gate: classified by its first
// bytes, then, as RTP, through the media fence of a host that has sent two
// acknowledged frames or of a player that has accepted a boundary. The first
// byte picks the side (bit 0) and the session kind (bit 1: sign-in).
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_target.hpp"
#include "webrtc-peer/media_fence.hpp"
#include "webrtc-peer/transport_gate.hpp"

namespace {

namespace rtc = zyl::internet::webrtc;

constexpr std::int32_t kVideo = 102;
constexpr std::int32_t kRtx = 103;
constexpr std::int32_t kOpus = 111;

struct Fence {
  explicit Fence(bool ordinary, bool host) : fence(ordinary, [] { return std::int64_t{5'000'000'000}; }) {
    fence.effects = [] { return true; };
    fence.codecs({{"H264", kVideo, {}}, {"rtx", kRtx, "102"}}, true);
    fence.codecs({{"opus", kOpus, {}}}, false);
    fence.resume();
    const rtc::MediaFence::Boundary boundary{1, kVideo, 4'294'967'000u, ordinary ? kOpus : 0, ordinary ? 480u : 0u};
    if (!host) {
      fence.receive_boundary(boundary);
      return;
    }
    fence.boundary = [this](const rtc::MediaFence::Boundary& sent) { fence.acknowledge(sent); };
    if (ordinary) fence.frame({kOpus, 480, true, 5'000'000, false}, false);
    fence.frame({kVideo, 4'294'967'000u, true, 5'000'000, true}, true);
    fence.frame({kVideo, 4'294'967'000u, true, 5'000'000, true}, true);
    if (ordinary) fence.frame({kOpus, 1440, true, 5'000'000, false}, false);
  }
  rtc::MediaFence fence;
};

rtc::MediaFence& fence(bool ordinary, bool host) {
  static Fence fences[2][2] = {{Fence(false, false), Fence(false, true)}, {Fence(true, false), Fence(true, true)}};
  return fences[ordinary ? 1 : 0][host ? 1 : 0].fence;
}

}  // namespace

ZYL_FUZZ_TARGET(webrtc_packet_gate) {
  if (input.empty()) return;
  const bool host = (input[0] & 1) != 0;
  const bool ordinary = (input[0] & 2) == 0;
  const auto* data = input.size() > 1 ? input.data() + 1 : nullptr;
  const auto size = input.size() - 1;
  const auto kind = rtc::classify_packet(data, size);
  ZYL_FUZZ_CHECK(size > 0 || kind == rtc::PacketKind::kUnknown);
  bool asked = false;
  bool fenced = false;
  const auto yes = [] { return true; };
  const bool admitted = rtc::admit_packet(kind, yes, yes, [&] {
    asked = true;
    fenced = fence(ordinary, host).packet(data, size, host);
    return fenced;
  });
  ZYL_FUZZ_CHECK(asked == (kind == rtc::PacketKind::kRtp));
  if (!fenced) return;
  ZYL_FUZZ_CHECK(admitted && size >= 12 && (data[0] >> 6) == 2);
  const std::int32_t payload = data[1] & 0x7F;
  ZYL_FUZZ_CHECK(payload == kVideo || payload == kRtx || (ordinary && payload == kOpus));
  const std::uint32_t timestamp = (static_cast<std::uint32_t>(data[4]) << 24) |
                                  (static_cast<std::uint32_t>(data[5]) << 16) |
                                  (static_cast<std::uint32_t>(data[6]) << 8) | data[7];
  if (host) {
    ZYL_FUZZ_CHECK(timestamp == (payload == kOpus ? 1440u : 4'294'967'000u));
  } else if (payload != kOpus) {
    // At or after the boundary: within 2^31 ticks past 4,294,967,000.
    ZYL_FUZZ_CHECK(static_cast<std::uint32_t>(timestamp - 4'294'967'000u) < 0x8000'0000u);
  }
}
