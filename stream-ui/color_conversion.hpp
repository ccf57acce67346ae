#pragma once
// Y'CbCr to RGB conversion for the two-plane pictures, shared by the
// view's shader (as uniforms) and its tests.
#include <array>

#include "platform/pixel_buffer.hpp"

namespace zyl::ui {

// Which Y'CbCr matrix a picture's colour attachments ask for. Pictures that
// say nothing are taken as BT.709; PQ content is shown as is.
enum class ColorMatrix { bt601, bt709, bt2020 };

struct ColorDescription {
  ColorMatrix matrix = ColorMatrix::bt709;
  bool fullRange = false;
  friend bool operator==(const ColorDescription&, const ColorDescription&) = default;
};

ColorDescription describeColor(const platform::ColorAttachments& attachments);

// rgb = matrix × (sample − offset), where each sample is the texture value
// normalised to 0..1 as an unsigned-normalised texture reads it (8-bit
// codes / 255; 'x420' 16-bit words / 65535, the code in the high 10 bits).
// `matrix` is row-major: row 0 gives R.
struct YCbCrToRGB {
  std::array<float, 9> matrix{};
  std::array<float, 3> offset{};
};

// For the two-plane formats '420v' and 'x420'.
YCbCrToRGB yCbCrToRGB(const ColorDescription& color, platform::FourCC pixelFormat);

}  // namespace zyl::ui
