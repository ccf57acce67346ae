#pragma once
// PixelBuffer formats as libavutil pixel formats, and one libswscale
// converter that both the pixel transfer and the encode sessions use.
extern "C" {
#include <libavutil/pixfmt.h>
}

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/pixel_buffer.hpp"

struct SwsContext;

namespace zyl::codec {

struct LibavPixels {
  AVPixelFormat format = AV_PIX_FMT_NONE;
  bool fullRange = false;
};

// None for a format libswscale is not given here.
std::optional<LibavPixels> libavPixels(platform::FourCC format);

// Plane pointers and line sizes of a picture in libav's form.
void libavPlanes(const platform::PixelBuffer& picture, std::uint8_t* data[4], int linesize[4]);

struct PictureGeometry {
  LibavPixels pixels;
  int width = 0;
  int height = 0;
};

// Keeps one scaler between calls and re-makes it when a geometry changes.
// One thread at a time.
class SwsConverter {
 public:
  // `flags`: libswscale's SWS_* filter and rounding flags.
  explicit SwsConverter(int flags);
  ~SwsConverter();
  SwsConverter(const SwsConverter&) = delete;
  SwsConverter& operator=(const SwsConverter&) = delete;

  // YUV sides use BT.2020 when `bt2020`, else BT.709. False when libswscale
  // refuses the formats or writes nothing.
  bool convert(const PictureGeometry& source, const std::uint8_t* const sourceData[4], const int sourceLinesize[4],
               const PictureGeometry& target, std::uint8_t* const targetData[4], const int targetLinesize[4],
               bool bt2020);

 private:
  struct FreeContext {
    void operator()(SwsContext* context) const;
  };
  int filter_;
  std::unique_ptr<SwsContext, FreeContext> context_;
};

}  // namespace zyl::codec
