/*
 * Turns the stack's JSON statistics report into the "stats" event: route and traffic of the
 * selected candidate pair, plus a sender block on a host or a receiver block on a player. The
 * route is found first by following ids from transport to pair to candidates, and its transport id
 * then limits which RTP streams are considered. Numbers in the sender and receiver blocks pass
 * through one range check that leaves a bad value out instead of correcting it. Streams that
 * cannot be told apart give an empty block. The functions keep no state between calls.
 */
#include "webrtc-peer/statistics.hpp"

#include <cmath>
#include <limits>

namespace zyl::internet::webrtc::statistics {
namespace {

// Above this limit a double no longer holds every whole number, so a larger counter could not be
// checked exactly.
constexpr double kCount = 9'007'199'254'740'991.0;  // 2^53 - 1
constexpr double kU32 = 4'294'967'295.0;
constexpr double kSize = 16'384.0;

void count(Json& to, const Json& from, const char* key) { copy_number(to, from, key, 0, kCount, true); }
// Unlike count(), lets fractions through, as seconds such as 0.25 need.
void amount(Json& to, const Json& from, const char* key) { copy_number(to, from, key, 0, kCount, false); }
void size(Json& to, const Json& from, const char* key) { copy_number(to, from, key, 1, kSize, true); }
void u32(Json& to, const Json& from, const char* key) { copy_number(to, from, key, 0, kU32, true); }

// A report with too many entries is treated like one that is not an array: select() finds no route
// and no event is sent.
bool usable(const Json& report) { return report.is_array() && report.size() <= kMaximumEntries; }

// An absent value fails, and so does 3.5, whose truncation is 3.
bool whole_in(const std::optional<double>& value, double minimum, double maximum) {
  return value && *value >= minimum && *value <= maximum && std::trunc(*value) == *value;
}

std::string codec_name(const std::string& mime_type) {
  const auto slash = mime_type.find('/');
  // "audio/opus" becomes "opus"; text without a slash is kept whole.
  return slash == std::string::npos ? mime_type : mime_type.substr(slash + 1);
}

std::string video_mime(const std::string& codec) {
  if (codec == "hevc") return "video/H265";
  if (codec == "av1") return "video/AV1";
  // Also the answer for any unknown codec. sender() refuses those beforehand; receiver() does not,
  // and then looks for H264 streams.
  return "video/H264";
}

// Finds the codec entry the stream refers to, provided it has exactly the wanted MIME type, letter
// case included. Null means the stream carries another codec, and rtp() passes over it. The
// pointer leads into `report` and lives no longer than it.
const Json* codec_entry(const Json& report, const Json& stream, const std::string& mime_type) {
  const auto id = text(stream, "codecId");
  for (const auto& entry : report) {
    if (text(entry, "type") == "codec" && text(entry, "id") == id && text(entry, "mimeType") == mime_type) {
      return &entry;
    }
  }
  return nullptr;
}

Json inbound_block(const Json& stream, const Json& codec, const std::string& mime_type) {
  // at() throws on a missing "ssrc"; rtp() has checked it before calling.
  Json block = {{"ssrc", stream.at("ssrc")}, {"codec", codec_name(mime_type)}};
  for (const auto* key : {"bytesReceived", "packetsReceived", "framesReceived", "framesDecoded", "framesRendered",
                          "framesDropped", "jitterBufferEmittedCount"}) {
    count(block, stream, key);
  }
  // Signed, because duplicate packets can push the loss count below zero.
  copy_number(block, stream, "packetsLost", -2'147'483'648.0, 2'147'483'647.0, true);
  for (const auto* key : {"jitter", "totalDecodeTime", "jitterBufferDelay"}) amount(block, stream, key);
  size(block, stream, "frameWidth");
  size(block, stream, "frameHeight");
  // Clock rate and channel count belong to the codec entry, not to the stream.
  copy_number(block, codec, "clockRate", 1, 384'000, true);
  copy_number(block, codec, "channels", 1, 8, true);
  return block;
}

}  // namespace

// Booleans and numbers written as strings count as absent, as do infinities and NaN, so callers
// can compare the result without further checks.
std::optional<double> numeric(const Json& object, const std::string& key) {
  if (!object.is_object()) return std::nullopt;
  const auto found = object.find(key);
  if (found == object.end() || !found->is_number()) return std::nullopt;
  const auto value = found->get<double>();
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

std::string text(const Json& object, const std::string& key) {
  if (!object.is_object()) return {};
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// A value that is missing, out of range or wrongly fractional leaves the key unset, so a reader
// can tell "unknown" from 0. For a size, 1920 is copied, while 0, 1920.5 and 20000 are not.
void copy_number(Json& destination, const Json& source, const std::string& key, double minimum, double maximum,
                 bool integral) {
  const auto value = numeric(source, key);
  if (!value || *value < minimum || *value > maximum) return;
  if (integral && std::trunc(*value) != *value) return;
  // Copies the JSON value itself, not the double, so an integer stays an integer in the event.
  destination[key] = source.at(key);
}

// Follows the ids transport, then candidate pair, then both candidates. A gap anywhere on that
// path means there is no usable route yet.
std::optional<Selected> select(const Json& report) {
  if (!usable(report)) return std::nullopt;
  std::optional<std::string> pair_id;
  Selected selected;
  for (const auto& entry : report) {
    if (text(entry, "type") != "transport" || !entry.contains("selectedCandidatePairId")) continue;
    // With several such transports the last one wins, and the pair id and transport id come from
    // the same entry. A pair id that is not a string throws here.
    pair_id = entry.at("selectedCandidatePairId").get<std::string>();
    selected.transport_id = text(entry, "id");
  }
  if (!pair_id) return std::nullopt;
  const Json* pair = nullptr;
  for (const auto& entry : report) {
    if (text(entry, "id") == *pair_id && text(entry, "type") == "candidate-pair") {
      pair = &entry;
      break;
    }
  }
  if (pair == nullptr || !pair->contains("localCandidateId") || !pair->contains("remoteCandidateId")) {
    return std::nullopt;
  }
  const auto local_id = text(*pair, "localCandidateId");
  const auto remote_id = text(*pair, "remoteCandidateId");
  bool local_found = false, remote_found = false;
  for (const auto& entry : report) {
    const auto id = text(entry, "id");
    // Both candidates must be in the report, and one relay end is enough: a local host candidate
    // with a remote relay candidate makes the route "relay".
    const bool local = id == local_id, remote = id == remote_id;
    if (!local && !remote) continue;
    local_found = local_found || local;
    remote_found = remote_found || remote;
    if (text(entry, "candidateType") == "relay") selected.relay = true;
  }
  if (!local_found || !remote_found) return std::nullopt;
  // Copied, so the result does not depend on the report's lifetime.
  selected.pair = *pair;
  return selected;
}

// Picks the one stream of this transport, mid and codec, or gives an empty object when none fits
// or the choice is unclear. `chosen` and `chosen_codec` point into `report` and must change
// together.
Json rtp(const Json& report, const std::string& transport_id, const std::string& mid, const std::string& mime_type,
         bool outbound) {
  if (!usable(report) || transport_id.empty() || mid.empty()) return Json::object();
  const Json* chosen = nullptr;
  const Json* chosen_codec = nullptr;
  std::optional<double> newest;
  bool tied = false;
  for (const auto& entry : report) {
    if (text(entry, "type") != (outbound ? "outbound-rtp" : "inbound-rtp") ||
        text(entry, "transportId") != transport_id || text(entry, "mid") != mid) {
      continue;
    }
    // Only an "active" that is present and not true rules a stream out; a stream without the
    // member is considered.
    if (outbound && entry.contains("active") && entry.at("active") != Json(true)) continue;
    const auto* codec = codec_entry(report, entry, mime_type);
    if (codec == nullptr || !whole_in(numeric(entry, "ssrc"), 0, kU32)) continue;
    if (chosen == nullptr) {
      chosen = &entry;
      chosen_codec = codec;
      // May be absent: a lone inbound stream is used even without a timestamp, which matters only
      // once a second one turns up.
      newest = numeric(entry, "lastPacketReceivedTimestamp");
      continue;
    }
    // Nothing ranks two outbound streams against each other, so a second match gives up. Inbound
    // ones are ranked by their last packet.
    if (outbound) return Json::object();
    const auto received = numeric(entry, "lastPacketReceivedTimestamp");
    if (!newest || !received || *newest < 0 || *received < 0) return Json::object();
    // Times 100, 100, 200 choose the third stream, since a newer one clears the tie. Times 100,
    // 200, 200 end tied and give an empty object.
    if (*received == *newest) {
      tied = true;
    } else if (*received > *newest) {
      chosen = &entry;
      chosen_codec = codec;
      newest = received;
      tied = false;
    }
  }
  if (chosen == nullptr || tied) return Json::object();
  if (!outbound) return inbound_block(*chosen, *chosen_codec, mime_type);
  auto block = sender_video(*chosen);
  block["codec"] = codec_name(mime_type);
  return block;
}

// Copies a fixed list of members, so anything else in the stream's entry stays out of the event.
// The "zyl" counters are there only if summarize() added them.
Json sender_video(const Json& stream) {
  Json block = Json::object();
  u32(block, stream, "ssrc");
  for (const auto* key : {"framesEncoded", "keyFramesEncoded", "framesSent", "bytesSent", "packetsSent",
                          "retransmittedPacketsSent", "retransmittedBytesSent", "qualityLimitationResolutionChanges"}) {
    count(block, stream, key);
  }
  for (const auto* key : {"totalEncodeTime", "targetBitrate", "totalPacketSendDelay"}) amount(block, stream, key);
  for (const auto* key : {"zylFramesInput", "zylFramesDroppedByCapturer", "zylFramesDroppedByBadTimestamp",
                          "zylFramesDroppedByEncoderQueue", "zylFramesDroppedByRateLimiter",
                          "zylFramesDroppedByCongestionWindow", "zylFramesDroppedByEncoder"}) {
    u32(block, stream, key);
  }
  size(block, stream, "frameWidth");
  size(block, stream, "frameHeight");
  const auto reason = text(stream, "qualityLimitationReason");
  // Any other text is dropped, so readers meet just these four reasons.
  if (reason == "none" || reason == "cpu" || reason == "bandwidth" || reason == "other") {
    block["qualityLimitationReason"] = reason;
  }
  const auto durations = stream.find("qualityLimitationDurations");
  if (durations != stream.end()) {
    Json copied = Json::object();
    for (const auto* key : {"none", "cpu", "bandwidth", "other"}) amount(copied, *durations, key);
    // If no duration was usable, or the member is not an object, the key is left out instead of
    // being sent empty.
    if (!copied.empty()) block["qualityLimitationDurations"] = copied;
  }
  return block;
}

Json receiver(const Json& report, const std::string& transport_id, const std::string& video_mid,
              const std::string& audio_mid, const std::string& codec, std::int64_t sampled_us, std::uint32_t epoch,
              const Json& pair) {
  // Epoch 0 or a sample time below 1 gives an empty block, since the numbers could not be tied to
  // a stretch of media.
  if (!usable(report) || epoch == 0 || sampled_us < 1) return Json::object();
  Json block = {{"sampled_us", sampled_us}, {"epoch", epoch}};
  const auto round_trip = numeric(pair, "currentRoundTripTime");
  // The report gives seconds: 0.045 becomes 45 ms. A negative value or one above 60 s is left out.
  if (round_trip && *round_trip >= 0 && *round_trip <= 60) block["rtt_ms"] = *round_trip * 1000;
  auto video = rtp(report, transport_id, video_mid, video_mime(codec), false);
  // A missing stream leaves its key out, so a block may hold audio alone.
  if (!video.empty()) block["video"] = std::move(video);
  auto audio = rtp(report, transport_id, audio_mid, "audio/opus", false);
  if (!audio.empty()) block["audio"] = std::move(audio);
  return block;
}

Json sender(const Json& report, const std::string& transport_id, const std::string& video_mid,
            const std::string& codec, std::int64_t sampled_us, std::uint32_t epoch) {
  // The codec is checked by name because video_mime() would turn an unknown one into H264.
  if (epoch == 0 || sampled_us < 1 || (codec != "h264" && codec != "hevc" && codec != "av1")) return Json::object();
  Json block = {{"sampled_us", sampled_us}, {"epoch", epoch}};
  auto video = rtp(report, transport_id, video_mid, video_mime(codec), true);
  if (!video.empty()) block["video"] = std::move(video);
  return block;
}

// Pair members missing from the report read as 0 here, unlike in the sender and receiver blocks,
// where they are absent.
Json event(const Selected& selected) {
  const auto& pair = selected.pair;
  return {{"event", "stats"},
          {"route", selected.relay ? "relay" : "direct"},
          {"rtt_ms", pair.value("currentRoundTripTime", 0.0) * 1000},
          {"bytes_sent", pair.value("bytesSent", std::uint64_t{0})},
          {"bytes_received", pair.value("bytesReceived", std::uint64_t{0})}};
}

std::optional<Summary> summarize(const std::string& report_text, const Context& context) {
  // Empty text becomes an empty array, in which select() finds no transport, so the result is
  // nullopt.
  const auto report = report_text.empty() ? Json::array() : platform::parseJson(report_text);
  const auto selected = select(report);
  if (!selected) return std::nullopt;
  Summary summary{selected->relay ? "relay" : "direct", event(*selected)};
  if (!context.is_host) {
    summary.event["receiver"] = receiver(report, selected->transport_id, context.video_mid, context.audio_mid,
                                         context.codec, context.sampled_us, context.epoch, selected->pair);
    return summary;
  }
  // The packaged stack keeps these counters per send stream but leaves them
  // out of its report; the encoder's drops are the library's own count. The
  // stack counts no frames dropped for a bad timestamp: that counter stays
  // absent rather than read 0.
  auto counted = report;
  // Adds the counters to a copy of the report, matched by SSRC, so that rtp() and sender_video()
  // read them like the stack's own members. Streams without an entry in the map stay as they are.
  for (auto& entry : counted) {
    if (text(entry, "type") != "outbound-rtp") continue;
    const auto ssrc = numeric(entry, "ssrc");
    // Must come before the cast: converting a double outside the 32-bit range is undefined
    // behaviour.
    if (!whole_in(ssrc, 0, kU32)) continue;
    const auto found = context.frame_counters.find(static_cast<std::uint32_t>(*ssrc));
    if (found == context.frame_counters.end()) continue;
    const FrameCounters& frames = found->second;
    entry["zylFramesInput"] = frames.frames_input;
    entry["zylFramesDroppedByCapturer"] = frames.dropped_by_capturer;
    entry["zylFramesDroppedByEncoderQueue"] = frames.dropped_by_encoder_queue;
    entry["zylFramesDroppedByRateLimiter"] = frames.dropped_by_rate_limiter;
    entry["zylFramesDroppedByCongestionWindow"] = frames.dropped_by_congestion_window;
    // One count for the whole encoder, so each matched stream gets the same number.
    entry["zylFramesDroppedByEncoder"] = context.frames_dropped_by_encoder;
  }
  // The key is set even when the block is an empty object.
  summary.event["sender"] =
      sender(counted, selected->transport_id, context.video_mid, context.codec, context.sampled_us, context.epoch);
  return summary;
}

}  // namespace zyl::internet::webrtc::statistics
