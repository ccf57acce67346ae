/*
 * Judges media selections against the product's codec limits and works out automatic bitrates. The
 * two product functions first check that a selection is well formed, then ask productAdmits about
 * one codec or about each in turn. The automatic bitrate takes a cell of the rate table and scales
 * it by the ratio of two standard_bitrate results. Nothing here keeps mutable state, so each
 * answer depends on the arguments alone.
 */
#include "smart-bridge/media/media_rules.hpp"

#include <algorithm>

namespace zyl::video {

// clang-format off
const std::uint8_t rates[4][3][3][3] = {
    // 1280x720
    {{{8, 6, 5}, {7, 4, 3}, {3, 3, 3}},
     {{12, 10, 8}, {12, 8, 6}, {6, 4, 3}},
     {{0, 16, 14}, {0, 12, 10}, {0, 6, 5}}},
    // 1920x1080
    {{{14, 10, 8}, {14, 9, 7}, {7, 4, 3}},
     {{20, 18, 15}, {20, 16, 13}, {12, 8, 6}},
     {{0, 30, 25}, {0, 25, 20}, {0, 12, 10}}},
    // 2560x1440
    {{{0, 22, 18}, {0, 17, 14}, {0, 8, 6}},
     {{0, 40, 35}, {0, 28, 23}, {0, 13, 11}},
     {{0, 70, 60}, {0, 40, 33}, {0, 20, 16}}},
    // 3840x2160
    {{{0, 40, 35}, {0, 30, 25}, {0, 16, 13}},
     {{0, 70, 60}, {0, 45, 38}, {0, 28, 23}},
     {{0, 90, 80}, {0, 75, 60}, {0, 45, 38}}},
};
// clang-format on

namespace {

struct Size {
  std::uint32_t width;
  std::uint32_t height;
};

// The order must match the first index of rates, and it must ascend, because the lookup takes the
// first row that covers the size.
constexpr std::array<Size, 4> kRateRows{{{1280, 720}, {1920, 1080}, {2560, 1440}, {3840, 2160}}};

// A zero comes out as 3, so a caller for whom 0 means "no value" has to return before clamping.
std::uint64_t clampBitrate(std::uint64_t mbps) { return std::clamp<std::uint64_t>(mbps, 3, 100); }

bool flag(std::uint8_t value) { return value <= 1; }

// The checks every codec shares.
bool wellFormed(const ZYLMediaSelection& s) {
  const ZYLCodecProfile& p = s.profile;
  // The codec is not checked here; each caller does that itself. The bitrate is in bit/s, so the
  // upper bound is 100 Mbit/s.
  return s.mode <= uncapped_mode && profile_in_bounds(p) && p.bitrate >= 1 && p.bitrate <= 100'000'000 &&
         flag(s.fullRange);
}

}  // namespace

bool same_profile(const ZYLCodecProfile& a, const ZYLCodecProfile& b) noexcept {
  return a.width == b.width && a.height == b.height && a.fps == b.fps && a.bitDepth == b.bitDepth &&
         a.bitrate == b.bitrate && a.lowLatency == b.lowLatency && a.hdr == b.hdr && a.chroma444 == b.chroma444;
}

bool profile_in_bounds(const ZYLCodecProfile& p) {
  return p.width >= 1 && p.width <= 16384 && p.height >= 1 && p.height <= 16384 && p.fps >= 1 && p.fps <= 1000 &&
         (p.bitDepth == 8 || p.bitDepth == 10) && flag(p.lowLatency) && flag(p.hdr) && flag(p.chroma444) &&
         (p.hdr == 0 || p.bitDepth == 10);
}

namespace {

// The product table's row of `codec`, for a well-formed selection.
bool productAdmits(const ZYLMediaSelection& s, std::uint32_t codec) {
  const ZYLCodecProfile& p = s.profile;
  // Sorting the sides gives portrait and landscape the same limits: 1080x1920 is judged as
  // 1920x1080.
  const std::uint32_t longer = std::max(p.width, p.height);
  const std::uint32_t shorter = std::min(p.width, p.height);
  const bool normal = s.mode == normal_mode;
  switch (codec) {
    case av1:
      // AV1 alone is admitted in uncapped mode, where the only frame-rate bound left is the 1000
      // of profile_in_bounds.
      return longer <= 3840 && shorter <= 2160 && (!normal || p.fps <= 120);
    case hevc:
      return longer <= 3840 && shorter <= 2160 && normal && p.fps <= 120;
    case h264:
      return longer <= 1920 && shorter <= 1080 && normal && p.fps <= 60 && p.bitDepth == 8 && p.hdr == 0;
    default:
      // Automatic ends here too, so a caller must expand it into named codecs first.
      return false;
  }
}

std::uint16_t codecBit(std::uint32_t codec) {
  switch (codec) {
    case av1:
      return av1_bit;
    case hevc:
      return hevc_bit;
    case h264:
      return h264_bit;
    default:
      return 0;
  }
}

}  // namespace

std::uint32_t standard_bitrate(std::uint64_t width, std::uint64_t height, std::uint64_t fps) {
  // The tier limits are inclusive: 1280x720 is 921,600 pixels and gets 12, while 1281x720 is
  // 922,320 and gets 20.
  const std::uint64_t pixels = width * height;
  const std::uint64_t tier = pixels <= 230'400     ? 3
                             : pixels <= 409'920   ? 6
                             : pixels <= 921'600   ? 12
                             : pixels <= 2'073'600 ? 20
                             : pixels <= 3'686'400 ? 45
                                                   : 80;
  // fps is at most 32 bits, so the product cannot overflow.
  return static_cast<std::uint32_t>(clampBitrate(tier * fps / 60));
}

}  // namespace zyl::video

using namespace zyl::video;

extern "C" {

uint32_t ZYLMediaProductReason(const ZYLMediaSelection* selection) {
  // Automatic is 0 and so falls below h264: this function wants one named codec. 1 means
  // malformed, 2 means well formed but not admitted.
  if (selection == nullptr || selection->codec < h264 || selection->codec > av1 || !wellFormed(*selection)) return 1;
  return productAdmits(*selection, selection->codec) ? 0 : 2;
}

uint16_t ZYLMediaProductMask(const ZYLMediaSelection* selection) {
  if (selection == nullptr || !wellFormed(*selection)) return 0;
  std::uint16_t mask = 0;
  // Automatic collects a bit for each admitted codec, a named codec at most its own. A number such
  // as 5 matches no entry and leaves the mask 0.
  for (const std::uint32_t codec : codecs)
    if ((selection->codec == automatic || selection->codec == codec) && productAdmits(*selection, codec))
      mask |= codecBit(codec);
  return mask;
}

uint32_t ZYLMediaAutoBitrate(uint32_t route, const ZYLMediaSelection* selection) {
  if (selection == nullptr) return 0;
  const ZYLCodecProfile& p = selection->profile;
  const std::uint32_t codec = selection->codec;
  // The codec range must hold before the table is read, since codec - h264 is an index. Mode, bit
  // depth, flags and the selection's own bitrate play no part.
  if (route > 2 || codec < h264 || codec > av1 || p.width == 0 || p.height == 0 || p.fps == 0 ||
      (codec == h264 && p.fps > 60))
    return 0;
  const std::size_t rateClass = p.fps <= 30 ? 0 : p.fps <= 60 ? 1 : 2;
  const std::uint32_t longer = std::max(p.width, p.height);
  const std::uint32_t shorter = std::min(p.width, p.height);
  const auto row = std::find_if(kRateRows.begin(), kRateRows.end(),
                                [&](const Size& size) { return size.width >= longer && size.height >= shorter; });
  if (row == kRateRows.end()) return 0;
  const std::size_t rowIndex = static_cast<std::size_t>(row - kRateRows.begin());
  // Codec numbers 2, 3, 4 are the table's columns H.264, HEVC, AV1.
  const std::uint64_t rate = rates[rowIndex][rateClass][route][codec - h264];
  // Leave before the clamp, which would turn the empty cell into 3.
  if (rate == 0) return 0;
  const std::uint64_t own = standard_bitrate(p.width, p.height, p.fps);
  // The reference is at least 3, so the division is never by zero. HEVC 2560x1440 at 90 fps on
  // route 0 reads 70; own is 45 * 90 / 60 = 67, the reference 90, and 70 * 67 / 90 gives 52.
  const std::uint64_t reference = standard_bitrate(row->width, row->height, reference_fps[rateClass]);
  return static_cast<std::uint32_t>(clampBitrate(rate * own / reference));
}

}  // extern "C"
