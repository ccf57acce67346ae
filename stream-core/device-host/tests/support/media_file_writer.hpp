#pragma once
// Small media files made by the test with the library's own muxers and
// encoders: H.264 pictures of one flat colour, optionally a tone, optionally
// a display matrix, and files cut short to fail in the middle.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace zyl::core::media_file_test {

struct MediaFileLayout {
  std::string container = "matroska";  // a muxer name: "mp4", "matroska"
  int width = 320;
  int height = 240;
  int frames = 6;
  int rateNumerator = 30;  // frames per second as a fraction
  int rateDenominator = 1;
  std::int64_t firstFrame = 0;  // the first picture's time, in frames
  bool video = true;
  std::optional<double> rotationDegrees{};  // as av_display_rotation_set takes it
  std::optional<std::string> audioCodec{};  // "libopus", "aac", "pcm_s16le"
  double audioStartSeconds = 0;
  double audioSeconds = 0.2;
  std::uint8_t luma = 200;
  std::optional<std::uint8_t> rightLuma{};  // the right half in another grey
  bool noise = false;  // pictures of noise instead: large samples
  bool indexFirst = false;  // MP4: the sample index before the samples, so a cut file still opens
};

// Writes the file; throws std::runtime_error when the library refuses.
void writeMediaFile(const std::filesystem::path& path, const MediaFileLayout& layout);

}  // namespace zyl::core::media_file_test
