/*
 * Picks from a host's capability reply the encoder profiles that fit a client's request and writes
 * them to a caller's array through a C function. Both texts are parsed and checked first; then
 * each observed media profile is filtered by offered and reduced by record to a size, a rate in
 * megabits and two codec masks. Inner functions report failure by throwing, and the C entry point
 * turns every exception into 0.
 */
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/json.hpp"
#include "smart-bridge/capability/capability_document.hpp"
#include "smart-bridge/capability/capability_request.hpp"
#include "smart-bridge/evidence/media_profiles.hpp"
#include "smart-bridge/media/media_rules.hpp"
#include "smart-bridge/records/display_source.hpp"
#include "stream-core/protocol/zyl_apple_local.h"

namespace {

using zyl::platform::Json;

constexpr std::size_t kRequestLimit = 4'096;
constexpr std::size_t kReplyLimit = 65'536;
// Serves as the filter that removes nothing and as the largest value a 16-bit mask may have.
constexpr std::uint16_t kEveryCodec = 0xFFFF;
constexpr std::uint32_t kMegabit = 1'000'000;

struct CodecBit {
  std::uint32_t codec;
  std::uint16_t bit;
};
constexpr std::array<CodecBit, 3> kCodecBits{{{zyl::video::h264, zyl::video::h264_bit},
                                              {zyl::video::hevc, zyl::video::hevc_bit},
                                              {zyl::video::av1, zyl::video::av1_bit}}};

// The reason does not reach the C caller, who sees only 0.
[[noreturn]] void refuse(const char* reason) { throw std::runtime_error(reason); }

// The codecs the session's path carries: the smart engine's RTP codecs, H.264
// only with the host's proof of the High profile over RTP.
std::uint16_t codecFilter(const Json& media, const Json& evidence, bool smart) {
  if (!smart) return kEveryCodec;
  const Json& mask = media.at("rtpCodecMask");
  // The range is tested at 64 bits before narrowing; otherwise 0x10001 would silently become 1.
  if (!mask.is_number_unsigned() || mask.get<std::uint64_t>() > kEveryCodec) refuse("Invalid codec mask");
  auto filter = static_cast<std::uint16_t>(mask.get<std::uint64_t>());
  const auto high = evidence.find("rtpH264High");
  // Without a literal true the H.264 bit is cleared even if the host's mask has it.
  if (high == evidence.end() || *high != true) filter = static_cast<std::uint16_t>(filter & ~zyl::video::h264_bit);
  return filter;
}

bool offered(const ZYLCodecProfile& row, const ZYLCodecProfile& requested, bool automaticResolution) {
  const bool size = automaticResolution || (row.width == requested.width && row.height == requested.height);
  // Only whole megabits pass, so 20,500,000 is dropped. This keeps the division in record exact.
  const bool wholeRate = row.bitrate >= 3 * kMegabit && row.bitrate <= 100 * kMegabit && row.bitrate % kMegabit == 0;
  return size && wholeRate && row.fps == requested.fps && row.bitDepth == requested.bitDepth &&
         row.lowLatency == requested.lowLatency && row.hdr == requested.hdr && row.chroma444 == requested.chroma444;
}

// Expects a row that offered has accepted: 20,000,000 bit/s is stored as 20.
ZYLAppleLocalEncoderProfile record(const ZYLCodecProfile& row, const zyl::video::EncoderObservations& observed,
                                   std::uint16_t filter) {
  ZYLAppleLocalEncoderProfile out{row.width, row.height, row.bitrate / kMegabit, 0, 0};
  for (const CodecBit& codec : kCodecBits) {
    // A codec must be listed for this row and carried by the session's path; otherwise it appears
    // in neither mask.
    if ((observed.listed & codec.bit & filter) == 0) continue;
    const ZYLCodecSupport support = observed.of(codec.codec);
    if (support == ZYLCodecSupportSupported) out.codec_mask = static_cast<std::uint16_t>(out.codec_mask | codec.bit);
    // Unknown support is kept apart from proven support, so the caller can tell the two. Any other
    // result sets no bit, and a row with both masks 0 is still returned.
    if (support == ZYLCodecSupportUnknown) out.unknown_mask = static_cast<std::uint16_t>(out.unknown_mask | codec.bit);
  }
  return out;
}

std::size_t encoderProfiles(std::string_view replyText, std::string_view requestText, bool smart,
                            bool automaticResolution, ZYLAppleLocalEncoderProfile* profiles, std::size_t capacity) {
  const Json request = zyl::platform::parseJson(requestText);
  const Json reply = zyl::platform::parseJson(replyText);
  // host and receiver refer into request, which must therefore live until the function ends.
  const std::string& host = request.at("hostId").get_ref<const std::string&>();
  const std::string& receiver = request.at("receiverId").get_ref<const std::string&>();
  // Refuses a "windows_sign_in" other than true itself.
  const ZYLCodecProfile requested = zyl::internet::capability::profile(request, receiver, host);
  // Presence alone is enough here because the profile call above has already refused any value but
  // true; the order of the two matters.
  const bool signIn = request.contains("windows_sign_in");
  zyl::internet::capability::checked(reply, host, signIn);

  const Json& desktop = reply.at("desktop");
  const Json& media = reply.at("media");
  const Json& evidence = reply.at("codecEvidence");
  const Json& sources = desktop.at("sources");
  if (!sources.is_array() || sources.empty() || !zyl::source::valid(sources.front())) refuse("Invalid source");
  // Only the boolean false passes; a missing member makes at() throw, which also ends in 0.
  if (desktop.at("busy") != false) refuse("Desktop busy");
  if (media.at("streamEngine") != (smart ? "smart" : "native")) refuse("Stream engine mismatch");
  const std::uint16_t filter = codecFilter(media, evidence, smart);

  std::size_t written = 0;
  zyl::video::visit_encoder_observations(
      evidence.at("mediaProfiles"),
      [&](const ZYLCodecProfile& row, const zyl::video::EncoderObservations& observed) {
        // Rows that do not fit are skipped before the capacity test, so they take no room in the
        // caller's array.
        if (!offered(row, requested, automaticResolution)) return;
        // A full array fails the whole call instead of cutting the list. With capacity 0, the
        // first fitting row fails, but a reply with no fitting row succeeds with a count of 0.
        if (written == capacity) refuse("Too many media profiles");
        profiles[written++] = record(row, observed, filter);
      },
      zyl::video::kMediaProfileLimit);
  return written;
}

}  // namespace

extern "C" int zyl_apple_local_encoder_profiles(const char* reply, size_t reply_length, const char* request,
                                                size_t request_length, int smart, int automatic_resolution,
                                                ZYLAppleLocalEncoderProfile* profiles, size_t capacity,
                                                size_t* count) {
  if (reply == nullptr || request == nullptr || profiles == nullptr || count == nullptr) return 0;
  // Both lengths are bounded before any parsing, and an empty text is refused.
  if (request_length < 1 || request_length > kRequestLimit || reply_length < 1 || reply_length > kReplyLimit) return 0;
  try {
    *count = encoderProfiles(std::string_view(reply, reply_length), std::string_view(request, request_length),
                             smart != 0, automatic_resolution != 0, profiles, capacity);
    // count is written only on success. After a 0 it keeps its old value, though profiles may
    // already hold some rows, so the caller must ignore the array then.
    return 1;
  } catch (...) {
    // Nothing may cross the C boundary; every failure reads as 0.
    return 0;
  }
}
