/*
 * Plays a media file in real time into a video encoder and, if given, an audio encoder. open
 * probes the file, picks its tracks and derives the profile and transform that the streamer then
 * keeps unchanged. stream makes its own reader from them, holds one pending buffer of each kind,
 * and repeatedly waits for the earlier one, encodes it and reads its successor. A read failure
 * after the first picture is thrown only when both kinds have run out.
 */
#include "stream-core/device-host/media_file_streamer.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/clock.hpp"
#include "platform/main_task.hpp"
#include "stream-core/device-host/impl/media_file_reader.hpp"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/error.h>
}

namespace zyl::core {
namespace {

constexpr std::int64_t kMinimumWidth = 320;
constexpr std::int64_t kMaximumWidth = 7'680;
constexpr std::int64_t kMinimumHeight = 240;
constexpr std::int64_t kMaximumHeight = 4'320;
constexpr std::int64_t kMaximumFrameRate = 240;

struct FormatClose {
  void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};

// Rounded half away from zero; not a number or out of range gives none.
std::optional<std::int64_t> roundedMagnitude(double value) {
  // The range test must come before the cast, because converting a double that does not fit into
  // an integer is undefined. Not a number passes through the rounding and is caught by isfinite.
  const double magnitude = std::round(std::abs(value));
  if (!std::isfinite(magnitude) || magnitude > 1e15) return std::nullopt;
  return static_cast<std::int64_t>(magnitude);
}

ZYLVideoTransform streamTransform(const AVStream& stream) {
  std::size_t size = 0;
  const auto* matrix = reinterpret_cast<const std::int32_t*>(
      av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, &size));
  // Without a usable matrix the default transform, the identity, applies.
  if (matrix == nullptr || size < 9 * sizeof(std::int32_t)) return {};
  // 16.16 fixed point, (a, b, u, c, d, v, x, y, w) row by row.
  return {matrix[0] / 65536.0, matrix[1] / 65536.0, matrix[3] / 65536.0, matrix[4] / 65536.0};
}

// The average rate is preferred and the stream's base rate is the fallback. 30000/1001 gives about
// 29.97, which the profile rounds to 30; the 0 for an unknown rate becomes 1 there.
double nominalRate(const AVStream& stream) {
  const AVRational average = stream.avg_frame_rate;
  if (average.num > 0 && average.den > 0) return av_q2d(average);
  const AVRational real = stream.r_frame_rate;
  if (real.num > 0 && real.den > 0) return av_q2d(real);
  return 0;
}

// Nanoseconds of a media time as a 128-bit count (no overflow for any 64-bit input).
__int128 nanoseconds(std::int64_t value, std::int64_t timescale) {
  // Widened before multiplying, and cut toward zero by the division: frame 1 at 30 per second
  // gives 33,333,333. The timescale must not be 0.
  return static_cast<__int128>(value) * 1'000'000'000 / timescale;
}

std::int64_t saturated(__int128 value) {
  return static_cast<std::int64_t>(std::clamp<__int128>(value, std::numeric_limits<std::int64_t>::min(),
                                                        std::numeric_limits<std::int64_t>::max()));
}

}  // namespace

ZYLMediaFileError ZYLMediaFileError::fromStatus(int status) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(status, text, sizeof text);
  return {status, text};
}

std::optional<ZYLMediaFileProfile> mediaFileProfile(std::int64_t naturalWidth, std::int64_t naturalHeight,
                                                    const ZYLVideoTransform& transform, double nominalFrameRate,
                                                    bool hasAudio) {
  const auto width = static_cast<double>(naturalWidth);
  const auto height = static_cast<double>(naturalHeight);
  // A turn can make a side negative, so only magnitudes count. A stored 1920 × 1080 under (0, 1,
  // -1, 0) gives -1080 and 1920, shown as 1080 × 1920; the limits below apply to that size, not
  // the stored one.
  const auto shownWidth = roundedMagnitude(transform.a * width + transform.c * height);
  const auto shownHeight = roundedMagnitude(transform.b * width + transform.d * height);
  if (!shownWidth || !shownHeight) return std::nullopt;
  if (*shownWidth < kMinimumWidth || *shownWidth > kMaximumWidth) return std::nullopt;
  if (*shownHeight < kMinimumHeight || *shownHeight > kMaximumHeight) return std::nullopt;
  const double rate = std::round(nominalFrameRate);
  // Written as !(rate > 1) so that not a number also gives 1. The upper limit is tested before the
  // cast, so even infinity becomes 240.
  const std::int64_t fps = !(rate > 1) ? 1 : rate > kMaximumFrameRate ? kMaximumFrameRate : static_cast<std::int64_t>(rate);
  return ZYLMediaFileProfile{*shownWidth, *shownHeight, fps, hasAudio};
}

ZYLMediaFileStreamer::ZYLMediaFileStreamer(std::filesystem::path path, Tracks tracks, ZYLMediaFileProfile profile,
                                           ZYLVideoTransform transform)
    : path_(std::move(path)), tracks_(tracks), profile_(profile), transform_(transform) {}

std::pair<std::shared_ptr<const ZYLMediaFileStreamer>, ZYLMediaFileProfile> ZYLMediaFileStreamer::open(
    const std::filesystem::path& path) {
  AVFormatContext* opened = nullptr;
  // On failure the library leaves no context behind, so throwing before `format` takes ownership
  // leaks nothing.
  if (const int status = avformat_open_input(&opened, path.c_str(), nullptr, nullptr); status < 0)
    throw ZYLMediaFileError::fromStatus(status);
  const std::unique_ptr<AVFormatContext, FormatClose> format(opened);
  if (const int status = avformat_find_stream_info(format.get(), nullptr); status < 0)
    throw ZYLMediaFileError::fromStatus(status);

  Tracks tracks;
  // The first stream of each kind wins; later ones are ignored.
  for (unsigned index = 0; index < format->nb_streams; ++index) {
    const AVStream& stream = *format->streams[index];
    const auto type = stream.codecpar->codec_type;
    // A cover picture is no video track.
    if (type == AVMEDIA_TYPE_VIDEO && tracks.video < 0 && (stream.disposition & AV_DISPOSITION_ATTACHED_PIC) == 0)
      tracks.video = static_cast<int>(index);
    if (type == AVMEDIA_TYPE_AUDIO && !tracks.audio) tracks.audio = static_cast<int>(index);
  }
  // Sound alone is not enough to play a file.
  if (tracks.video < 0) throw ZYLAppleHostError::mediaUnavailable();

  const AVStream& video = *format->streams[tracks.video];
  const ZYLVideoTransform transform = streamTransform(video);
  const auto profile = mediaFileProfile(video.codecpar->width, video.codecpar->height, transform, nominalRate(video),
                                        tracks.audio.has_value());
  if (!profile) throw ZYLAppleHostError::mediaUnavailable();
  auto streamer = std::make_shared<const ZYLMediaFileStreamer>(path, tracks, *profile, transform);
  return {std::move(streamer), *profile};
}

void ZYLMediaFileStreamer::stream(ZYLVideoEncoder& video, ZYLOpusEncoder* audio, const ZYLDeviceCodecProfile& agreed,
                                  std::stop_token stop) const {
  // The agreed rate is expected to be at least 1; a smaller one would divide by zero.
  const int fps = static_cast<int>(std::clamp<std::int64_t>(agreed.fps, 1, std::numeric_limits<std::int32_t>::max()));
  // The agreed sizes are clamped while still 64-bit, so narrowing them to int cannot change their
  // value.
  const int width = static_cast<int>(std::clamp<std::int64_t>(agreed.width, 1, 16'384));
  const int height = static_cast<int>(std::clamp<std::int64_t>(agreed.height, 1, 16'384));
  // Without an audio encoder no audio stream is passed. The unchecked `audio->encode` below relies
  // on the reader then giving no sound.
  media_file::MediaFileReader reader(path_, tracks_.video, audio != nullptr ? tracks_.audio : std::nullopt,
                                     transform_, width, height, fps);

  std::optional<media_file::VideoBuffer> pendingVideo = reader.nextVideo();
  if (!pendingVideo) {
    if (const auto& failure = reader.failure()) throw *failure;
    throw ZYLAppleHostError::mediaUnavailable();
  }
  std::optional<media_file::AudioBuffer> pendingAudio = reader.nextAudio();

  const auto videoNanoseconds = [fps](const media_file::VideoBuffer& buffer) {
    return nanoseconds(buffer.index, fps);
  };
  const auto audioNanoseconds = [](const media_file::AudioBuffer& buffer) {
    return nanoseconds(buffer.presentation.value, buffer.presentation.timescale);
  };
  // The earlier first time; the video's on a tie. Exact comparison, as rationals.
  const auto audioEarlier = [fps](const media_file::AudioBuffer& sound, const media_file::VideoBuffer& picture) {
    // Cross-multiplied, so rounding cannot reorder close times; both timescales must be positive.
    // Sound at 1600/48,000 against frame 1 at 30 per second compares 48,000 with 48,000: a tie, so
    // the picture goes first.
    return static_cast<__int128>(sound.presentation.value) * fps <
           static_cast<__int128>(picture.index) * sound.presentation.timescale;
  };
  // The origin becomes time zero for pacing, so a file whose timestamps start late does not begin
  // with a wait. The gap between first sound and first picture is kept.
  const __int128 origin = pendingAudio && audioEarlier(*pendingAudio, *pendingVideo) ? audioNanoseconds(*pendingAudio)
                                                                                     : videoNanoseconds(*pendingVideo);
  // Taken after the first buffers are decoded, so opening the file does not make them late.
  const auto start = platform::monotonicNow();

  while (pendingVideo || pendingAudio) {
    // Checked on every pass, since a buffer that is already due skips the sleep and its stop
    // check.
    if (stop.stop_requested()) throw platform::CancellationError();
    // When only one kind is left it is taken without a comparison; the loop condition guarantees
    // at least one.
    const bool takeVideo = pendingVideo && !(pendingAudio && audioEarlier(*pendingAudio, *pendingVideo));
    const __int128 time = takeVideo ? videoNanoseconds(*pendingVideo) : audioNanoseconds(*pendingAudio);
    // Saturating: a crafted timestamp near the limits waits as long as it can, never wraps.
    const std::int64_t offset = saturated(std::max<__int128>(time - origin, 0));
    // Each due time counts from the fixed start, not from the previous buffer, so encoding time
    // does not add up to drift. A late buffer is sent at once rather than dropped.
    const std::int64_t due = saturated(static_cast<__int128>(start.count()) + offset);
    const auto now = platform::monotonicNow().count();
    if (due > now && !platform::sleepFor(platform::Nanoseconds(due - now), stop))
      throw platform::CancellationError();
    if (takeVideo) {
      // The encoders get the file's own times, not shifted by the origin, which serves only the
      // waiting.
      const ZYLVideoSample sample{pendingVideo->picture, platform::MediaTime{pendingVideo->index, fps},
                                  platform::MediaTime{1, fps}};
      // A failed encode does not end the stream.
      static_cast<void>(video.encode(sample, kImageOrientationUp, std::nullopt, false));
      pendingVideo = reader.nextVideo();
    } else {
      // Borrows the samples of pendingAudio without copying, so pendingAudio must not be replaced
      // before encode returns.
      const platform::PcmBuffer buffer{pendingAudio->samples.data(), pendingAudio->samples.size() * sizeof(float)};
      audio->encode(platform::PcmBlock{{platform::PcmSampleFormat::float32, true, 2, 48'000},
                                       std::span(&buffer, 1), pendingAudio->presentation});
      pendingAudio = reader.nextAudio();
    }
  }
  // Reached once everything read has been encoded: the end of the file and a broken read both
  // empty the reader, and only `failure` tells them apart.
  if (const auto& failure = reader.failure()) throw *failure;
}

}  // namespace zyl::core
