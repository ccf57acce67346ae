#pragma once
// The host's codec matrix: one row per probe, read without ever throwing, the
// support a row proves, and which rows the host's encoder preference admits.
// Pure functions; any thread.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json.hpp"
#include "smart-bridge/media/zyl_media.h"

namespace zyl::video {

// One element of "videoCodecMatrix".
struct Capability {
  std::string gpuId;
  std::string gpu;
  std::string backend;
  std::string reason;
  std::uint32_t codec = 0;  // 2 H.264, 3 HEVC, 4 AV1
  bool decode = false;
  ZYLCodecSupport stated = ZYLCodecSupportUnknown;  // "support" as written
  ZYLCodecProfile profile{};
  std::uint32_t validated = 0;
  bool hardware = false;

  // What the row proves: the probe's effective support, then unknown
  // without a backend, and for a hardware row without a GPU.
  ZYLCodecSupport support() const noexcept;
};

struct CodecMatrix {
  std::vector<Capability> rows;
  bool valid = false;
};

// "videoCodecMatrix" of a report. Anything malformed, text that is not JSON
// included, gives an invalid matrix with no rows.
CodecMatrix parse_matrix(std::string_view text) noexcept;
CodecMatrix parse_matrix_object(const platform::Json& report) noexcept;

// One of the twelve hardware encoder elements: "nv", "nvautogpu", "va" or
// "qsv", then "h264", "h265" or "av1", then "enc".
bool gstreamer_encoder(std::string_view backend) noexcept;

// The rows the host's encoder preference admits; decode rows always stay.
std::vector<Capability> encoder_policy(const std::vector<Capability>& rows, std::string_view preference,
                                       std::uint64_t vendor);

// "h264", "hevc", "av1" for codecs 2..4, else empty.
std::string_view codec_name(std::uint32_t codec) noexcept;

// "Supported", "Unsupported" or "Unknown".
std::string_view support_text(ZYLCodecSupport support) noexcept;

}  // namespace zyl::video
