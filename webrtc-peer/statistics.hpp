#pragma once
// The once-a-second statistics summary, read from the stack's report in its
// JSON form (an array of statistics objects). Pure functions: JSON in, JSON
// out, so every edge is tested without a network.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "platform/json.hpp"
#include "webrtc-peer/frame_counters.hpp"

namespace zyl::internet::webrtc::statistics {

using platform::Json;

// Reports longer than this are not summarised.
inline constexpr std::size_t kMaximumEntries = 2'048;

// The member when it is a finite JSON number.
std::optional<double> numeric(const Json& object, const std::string& key);
// The member when it is a JSON string, else empty.
std::string text(const Json& object, const std::string& key);
// Copies source[key] unchanged when it is a number in minimum..maximum
// (whole when `integral`); otherwise leaves destination alone.
void copy_number(Json& destination, const Json& source, const std::string& key, double minimum, double maximum,
                 bool integral);

// The selected candidate pair of a report, or nothing when there is none.
struct Selected {
  std::string transport_id;
  Json pair;
  bool relay = false;
};
// Throws nlohmann's errors where the pair id is not a string.
std::optional<Selected> select(const Json& report);

// The stream block of `mid` with the codec `mime_type` ("video/H264" ...),
// {} unless exactly one stream qualifies.
Json rtp(const Json& report, const std::string& transport_id, const std::string& mid, const std::string& mime_type,
         bool outbound);
// The host's counters of one outbound video stream.
Json sender_video(const Json& stream);
// The player's block: received video and audio. `codec` is the decoder's
// ("h264", "hevc", "av1").
Json receiver(const Json& report, const std::string& transport_id, const std::string& video_mid,
              const std::string& audio_mid, const std::string& codec, std::int64_t sampled_us, std::uint32_t epoch,
              const Json& pair);
// The host's block: sent video.
Json sender(const Json& report, const std::string& transport_id, const std::string& video_mid,
            const std::string& codec, std::int64_t sampled_us, std::uint32_t epoch);
// The "stats" event's route, round trip and byte counts; throws nlohmann's
// errors where the pair's members have the wrong type.
Json event(const Selected& selected);

// What a peer adds to its report: its role, transceivers, codec, media epoch
// and, on the host, the frame counters of its video send streams by SSRC
// with the frames its encoder dropped.
struct Context {
  bool is_host = false;
  std::string video_mid;
  std::string audio_mid;
  std::string codec;
  std::int64_t sampled_us = 0;
  std::uint32_t epoch = 0;
  std::map<std::uint32_t, FrameCounters> frame_counters;
  std::uint32_t frames_dropped_by_encoder = 0;
};
struct Summary {
  std::string route;  // "direct" or "relay"
  Json event;         // "stats" with the receiver or sender block
};
// A report's JSON text as the stack writes it (empty for no entries).
// Throws platform::JsonError on bad text and nlohmann's errors where a
// member read with a default has the wrong type; nothing without a pair.
std::optional<Summary> summarize(const std::string& text, const Context& context);

}  // namespace zyl::internet::webrtc::statistics
