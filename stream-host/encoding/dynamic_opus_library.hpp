#pragma once
// libopus's multistream surround encoder, loaded at run time for 5.1 and
// 7.1 audio. The process loads the library at most once, on the first
// surround encoder, trying in order: $ZYL_OPUS_LIBRARY_PATH, libopus.so.0 in
// the application's private library folder (<executable>/../lib/zyl-stream),
// then libopus.so.0 as the system finds it. When none opens with all three
// functions, surround stays unavailable for the life of the process.
#include <opus/opus_multistream.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace zyl::host {

class DynamicOpusLibrary {
 public:
  using Create = decltype(&opus_multistream_surround_encoder_create);
  using Encode = decltype(&opus_multistream_encode_float);
  using Destroy = decltype(&opus_multistream_encoder_destroy);

  // The process's library; null when none could be loaded. Thread-safe.
  static std::shared_ptr<const DynamicOpusLibrary> shared();
  static std::vector<std::string> defaultCandidates();
  // The first candidate that opens (immediate binding, local symbols) and
  // has the three functions; null when none does.
  static std::shared_ptr<const DynamicOpusLibrary> load(const std::vector<std::string>& candidates);

  ~DynamicOpusLibrary();
  DynamicOpusLibrary(const DynamicOpusLibrary&) = delete;
  DynamicOpusLibrary& operator=(const DynamicOpusLibrary&) = delete;

  Create create = nullptr;
  Encode encode = nullptr;
  Destroy destroy = nullptr;

 private:
  explicit DynamicOpusLibrary(void* handle) : handle_(handle) {}
  void* handle_;
};

// One libopus surround encoder (48 kHz, mapping family 1, restricted low
// delay, libopus's default bit rate). Not thread-safe.
class DynamicOpusMultistreamEncoder {
 public:
  // Throws platform::DomainFailure ("ZYLAudio" −3 without a library, or the
  // libopus error when the encoder cannot be made).
  DynamicOpusMultistreamEncoder(int channels, std::shared_ptr<const DynamicOpusLibrary> library);
  ~DynamicOpusMultistreamEncoder();
  DynamicOpusMultistreamEncoder(const DynamicOpusMultistreamEncoder&) = delete;
  DynamicOpusMultistreamEncoder& operator=(const DynamicOpusMultistreamEncoder&) = delete;

  // One packet of `frameSamples` samples per channel into `packet` (at most
  // its size); returns its length. Throws platform::DomainFailure.
  std::size_t encode(std::span<const float> frame, int frameSamples, std::span<std::uint8_t> packet);

 private:
  std::shared_ptr<const DynamicOpusLibrary> library_;
  OpusMSEncoder* encoder_ = nullptr;
};

}  // namespace zyl::host
