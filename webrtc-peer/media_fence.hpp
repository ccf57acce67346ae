#pragma once
// Ties a bound session's media to its current media epoch. The host withholds
// encoded frames until the epoch's first video key frame (and first audio
// frame, when audio is expected) is seen, announces that point as a boundary
// and lets frames and their RTP packets out only once the player has
// acknowledged exactly that boundary. The player accepts a boundary only for
// the current epoch and fenced codecs, then lets in only RTP packets stamped
// at or after it. Also keeps the two small records the statistics report.
//
// Every method may be called from any thread; all state sits behind one
// mutex. The gates never throw and never allocate on the packet path.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace zyl::internet::webrtc {

class MediaFence {
 public:
  struct Boundary {
    std::uint32_t media_epoch = 0;
    std::int32_t video_payload = 0;
    std::uint32_t video_timestamp = 0;
    std::int32_t audio_payload = 0;
    std::uint32_t audio_timestamp = 0;
    bool operator==(const Boundary&) const = default;
  };

  struct Correlation {
    std::uint64_t sequence = 0;
    std::int64_t observed_us = 0;
    std::uint32_t media_epoch = 0;
  };

  // The sent video frame that followed the latest noted input.
  struct InputFrame {
    std::uint64_t sequence = 0;
    std::int64_t observed_us = 0;
    std::int64_t capture_us = 0;
    std::uint32_t rtp_timestamp = 0;
    std::uint32_t media_epoch = 0;
  };

  // The last received video frame handed to the application.
  struct VideoSink {
    std::uint32_t rtp_timestamp = 0;
    std::uint32_t media_epoch = 0;
    std::int64_t submitted_us = 0;
  };

  // What the frame gate needs of an encoded frame on its way to the packetizer.
  struct Frame {
    std::int32_t payload_type = 0;
    std::uint32_t rtp_timestamp = 0;
    bool timestamp_assigned = false;
    std::optional<std::int64_t> capture_us;  // monotonic microseconds
    bool key = false;
  };

  // One negotiated codec; `apt` is the repaired payload type of an "rtx" one.
  struct Codec {
    std::string name;
    std::int32_t payload_type = 0;
    std::optional<std::string> apt;
  };

  // Steady-clock nanoseconds; the monotonic microseconds are this / 1000.
  using Clock = std::function<std::int64_t()>;

  explicit MediaFence(bool audio_expected, Clock clock = {});

  // Installed once by the peer before its threads start. An empty predicate
  // counts as false; the callback only posts.
  std::function<bool()> effects;
  std::function<void(const Boundary&)> boundary;
  // A video key frame was refused before it could open or refresh the epoch
  // (paused, before the resume time, no capture time): the encoder
  // must make another, or deltas wait for one that never comes.
  std::function<void()> key_frame_refused;

  void begin(std::uint32_t epoch);
  // Opens the time gate at now, rounded up to a whole millisecond.
  void resume();
  // Fenced codecs: "H264", "H265", "AV1" for video (and their "rtx" through
  // apt), "opus" for audio. A non-numeric apt throws std::invalid_argument.
  void codecs(const std::vector<Codec>& list, bool is_video);
  void clear_codecs();

  // Host: whether an encoded frame may pass on.
  bool frame(const Frame& frame, bool is_video);
  // Whether an RTP packet may pass; `outgoing` on the host's sending side.
  bool packet(const std::uint8_t* data, std::size_t size, bool outgoing);
  // Player: whether a boundary is acceptable in this epoch.
  bool receive_boundary(const Boundary& boundary);
  // Host: the player acknowledged `boundary`; false unless it is the one sent.
  bool acknowledge(const Boundary& boundary);
  void note_input(std::uint64_t sequence, std::uint32_t media_epoch);
  void submitted(std::uint32_t rtp_timestamp, std::uint32_t media_epoch);

  std::uint32_t epoch() const;
  std::optional<InputFrame> input_frame() const;
  std::optional<VideoSink> video_sink() const;

  static constexpr std::size_t kRecordedFrames = 4096;
  static constexpr std::size_t kCorrelations = 32;

 private:
  struct FirstFrame {
    std::int32_t payload = 0;
    std::uint32_t timestamp = 0;
  };
  struct Window {
    std::uint32_t base = 0;
    std::int32_t clock_rate = 0;
  };
  enum Kind : std::int8_t { kNone = 0, kAudio = 1, kVideo = 2 };

  static std::uint64_t frame_key(std::int32_t payload, std::uint32_t timestamp) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(payload)) << 32) | timestamp;
  }
  bool allowed() const { return effects && effects(); }
  std::int64_t now_ns() const;
  Kind kind(std::int32_t payload) const;
  void record_frame(std::uint64_t key);
  bool incoming(std::int32_t primary, std::uint32_t timestamp) const;

  const bool audio_expected_;
  const Clock clock_;
  mutable std::mutex mutex_;
  std::uint32_t epoch_ = 1;
  std::int64_t resume_ms_ = std::numeric_limits<std::int64_t>::max();
  bool acknowledged_ = false;
  bool key_seen_ = false;
  std::optional<FirstFrame> first_video_;
  std::optional<FirstFrame> first_audio_;
  std::optional<Boundary> sent_;
  std::optional<Boundary> received_;
  // Payload types are 7 bits: the windows and codec maps are flat arrays.
  std::array<Window, 128> windows_{};
  std::int64_t window_start_ = 0;
  std::array<std::int16_t, 128> primary_{};  // -1: not fenced
  std::array<Kind, 128> kinds_{};
  std::unordered_map<std::uint64_t, std::uint32_t> sent_frames_;
  std::array<std::uint64_t, kRecordedFrames> sent_order_{};  // ring, oldest at sent_head_
  std::size_t sent_head_ = 0;
  std::size_t sent_count_ = 0;
  std::array<Correlation, kCorrelations> correlations_{};  // ring, oldest at correlation_head_
  std::size_t correlation_head_ = 0;
  std::size_t correlation_count_ = 0;
  std::optional<InputFrame> input_frame_;
  std::optional<VideoSink> video_sink_;
};

}  // namespace zyl::internet::webrtc
