#pragma once
// A local media file played once through the phone host's encoders instead
// of its screen: open reads what the file shows (its displayed size after the
// track's rotation, its nominal frame rate, whether it has sound); stream
// decodes it from the start, fits every picture into the agreed frame size,
// turns the sound into 48 kHz stereo float, and hands both to the encoders
// in presentation order against the monotonic clock.
//
// Threads: a streamer is immutable after open, so several streams of one
// streamer may run at once on different threads; each call owns its own
// demuxer, decoders and pending buffers and feeds only the encoders it was
// given, from the calling thread.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>

#include "stream-core/device-media/opus_encoder.hpp"
#include "stream-core/device-media/video_encoder.hpp"
#include "stream-core/protocol/apple_host_error.hpp"
#include "stream-core/protocol/core_errors.hpp"
#include "stream-core/protocol/device_codec_profile.hpp"

namespace zyl::core {

struct ZYLMediaFileProfile {
  std::int64_t width = 0;            // displayed, 320…7,680
  std::int64_t height = 0;           // displayed, 240…4,320
  std::int64_t framesPerSecond = 0;  // nominal, rounded, 1…240
  bool hasAudio = false;

  friend bool operator==(const ZYLMediaFileProfile&, const ZYLMediaFileProfile&) = default;
};

// A failure of the media library (opening, reading, decoding): its AVERROR
// status and the library's text for it.
class ZYLMediaFileError : public Error {
 public:
  ZYLMediaFileError(int status, std::string text) : status_(status), text_(std::move(text)) {}
  // The error of a libav status, its text from the library.
  static ZYLMediaFileError fromStatus(int status);
  int status() const { return status_; }
  const std::string& text() const { return text_; }
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  int status_;
  std::string text_;
};

// How the stored picture is turned to be seen: (x, y) → (a·x + c·y, b·x + d·y),
// the 2 × 2 part of the track's display matrix.
struct ZYLVideoTransform {
  double a = 1;
  double b = 0;
  double c = 0;
  double d = 1;

  friend bool operator==(const ZYLVideoTransform&, const ZYLVideoTransform&) = default;
};

// The profile a video track gives: the natural size turned by the transform
// (each side's magnitude rounded half away from zero) and the nominal rate
// rounded the same way and held to 1…240 (0 or not a number gives 1). None
// when the displayed size lies outside 320…7,680 × 240…4,320.
std::optional<ZYLMediaFileProfile> mediaFileProfile(std::int64_t naturalWidth, std::int64_t naturalHeight,
                                                    const ZYLVideoTransform& transform, double nominalFrameRate,
                                                    bool hasAudio);

class ZYLMediaFileStreamer {
 public:
  // Reads the file's header and stream information. Throws
  // ZYLMediaFileError for what the library refuses, and
  // ZYLAppleHostError::mediaUnavailable without a video stream or for a
  // displayed size out of range (checked before anything is decoded).
  static std::pair<std::shared_ptr<const ZYLMediaFileStreamer>, ZYLMediaFileProfile> open(
      const std::filesystem::path& path);

  // Plays the file once from its start: video frames at the agreed rate
  // (agreed.fps, at least 1) fitted into agreed.width × agreed.height over
  // black, sound only when the file has some and `audio` is given. Returns
  // after the last buffer of a completed read. Throws
  // platform::CancellationError once `stop` is requested (at the next
  // buffer or during a wait), ZYLMediaFileError for a failed read or
  // decode after the buffers already read, and
  // ZYLAppleHostError::mediaUnavailable when no first video frame comes.
  void stream(ZYLVideoEncoder& video, ZYLOpusEncoder* audio, const ZYLDeviceCodecProfile& agreed,
              std::stop_token stop = {}) const;

  const ZYLMediaFileProfile& profile() const { return profile_; }
  const ZYLVideoTransform& videoTransform() const { return transform_; }

  // The streams played: the first video and the first audio stream.
  struct Tracks {
    int video = -1;
    std::optional<int> audio;
  };
  // Made by open.
  ZYLMediaFileStreamer(std::filesystem::path path, Tracks tracks, ZYLMediaFileProfile profile,
                       ZYLVideoTransform transform);

 private:
  const std::filesystem::path path_;
  const Tracks tracks_;
  const ZYLMediaFileProfile profile_;
  const ZYLVideoTransform transform_;
};

}  // namespace zyl::core
