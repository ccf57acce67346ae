#pragma once
// One play of a media file: a fresh demuxer and decoders, the video as a
// composition at a fixed frame rate (output frame k at k / fps, while that
// lies before the file's duration, shows the newest decoded picture whose
// time is not later; repeats and drops follow), fitted into the frame size,
// and the sound converted to 48 kHz interleaved float stereo. At most one
// decoded buffer of each kind waits; packets of the other stream read on the
// way are queued for it. Nothing loops and nothing seeks.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

#include "platform/media_time.hpp"
#include "platform/pixel_buffer.hpp"
#include "stream-core/device-host/impl/picture_fitting.hpp"
#include "stream-core/device-host/media_file_streamer.hpp"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;

namespace zyl::core::media_file {

struct VideoBuffer {
  platform::PixelBuffer picture;
  std::int64_t index = 0;  // the composition frame: its time is index / fps
};

struct AudioBuffer {
  std::vector<float> samples;  // interleaved stereo
  platform::MediaTime presentation;  // timescale 48,000
};

struct FrameFree {
  void operator()(AVFrame* frame) const;
};
struct PacketFree {
  void operator()(AVPacket* packet) const;
};
struct CodecFree {
  void operator()(AVCodecContext* context) const;
};
struct FormatClose {
  void operator()(AVFormatContext* context) const;
};
using FramePointer = std::unique_ptr<AVFrame, FrameFree>;
using PacketPointer = std::unique_ptr<AVPacket, PacketFree>;

class MediaFileReader {
 public:
  // Throws ZYLMediaFileError when the file cannot be opened or a decoder
  // made. `audioStream` is read only when given.
  MediaFileReader(const std::filesystem::path& path, int videoStream, std::optional<int> audioStream,
                  const ZYLVideoTransform& transform, int width, int height, int fps);
  ~MediaFileReader();
  MediaFileReader(const MediaFileReader&) = delete;
  MediaFileReader& operator=(const MediaFileReader&) = delete;

  std::optional<VideoBuffer> nextVideo();
  std::optional<AudioBuffer> nextAudio();
  int fps() const { return fps_; }
  // What ended reading early; none while reading goes on or after it completed.
  const std::optional<ZYLMediaFileError>& failure() const { return failure_; }

 private:
  struct Decoder {
    // Declared, so that the optional can make one inside this class.
    Decoder() {}
    int stream = -1;
    std::unique_ptr<AVCodecContext, CodecFree> context;
    std::deque<PacketPointer> queued;
    bool flushing = false;
    bool done = false;
  };
  struct Held {
    std::int64_t pts = 0;
    platform::PixelBuffer picture;
    bool shown = false;
  };

  void openDecoder(Decoder& decoder, int stream);
  // The next decoded frame of the decoder's stream; none once it is drained
  // or failed.
  FramePointer decodeNext(Decoder& decoder);
  PacketPointer readPacketFor(Decoder& decoder);
  void fail(int status);
  // Whether a picture at pts lies at or before composition frame `index`.
  bool atOrBefore(std::int64_t pts, std::int64_t index) const;
  // The first composition frame at or after pts.
  std::int64_t firstIndexShowing(std::int64_t pts) const;
  bool beforeDuration(std::int64_t index) const;
  void configureResampler(const AVFrame& frame);
  std::optional<AudioBuffer> convert(const AVFrame* frame);

  std::unique_ptr<AVFormatContext, FormatClose> format_;
  Decoder video_;
  std::optional<Decoder> audio_;
  bool demuxerEnded_ = false;
  std::optional<ZYLMediaFileError> failure_;
  const int fps_;
  PictureFitter fitter_;
  std::int64_t nextIndex_ = 0;
  std::optional<Held> held_;
  FramePointer lookahead_;
  SwrContext* resampler_ = nullptr;
  bool resamplerRefused_ = false;
  // The input the converter was made for: (sample format, rate, channels).
  std::optional<std::tuple<int, int, int>> resamplerInput_;
  std::optional<std::int64_t> audioStart_;  // in 1/48,000 s
  std::int64_t audioFrames_ = 0;
};

}  // namespace zyl::core::media_file
