#include "stream-ui/color_conversion.hpp"

#include <cmath>

namespace zyl::ui {

ColorDescription describeColor(const platform::ColorAttachments& attachments) {
  ColorDescription color;
  color.fullRange = attachments.fullRange;
  // H.273 matrix code points: 5 and 6 are BT.601, 9 and 10 BT.2020.
  if (attachments.matrix == 5 || attachments.matrix == 6) color.matrix = ColorMatrix::bt601;
  if (attachments.matrix == 9 || attachments.matrix == 10) color.matrix = ColorMatrix::bt2020;
  return color;
}

YCbCrToRGB yCbCrToRGB(const ColorDescription& color, platform::FourCC pixelFormat) {
  double kr = 0.2126;
  double kb = 0.0722;
  if (color.matrix == ColorMatrix::bt601) {
    kr = 0.299;
    kb = 0.114;
  } else if (color.matrix == ColorMatrix::bt2020) {
    kr = 0.2627;
    kb = 0.0593;
  }
  const double kg = 1.0 - kr - kb;

  const bool tenBit = pixelFormat == platform::kPixelFormatX420;
  const double bits = tenBit ? 10 : 8;
  const double maximumCode = std::pow(2.0, bits) - 1;
  const double step = std::pow(2.0, bits - 8);
  // Texture value → code: 8-bit codes read as code / 255; 'x420' words as (code << 6) / 65535.
  const double codePerSample = tenBit ? 65535.0 / 64.0 : 255.0;

  double lumaOffset = 0, lumaRange = maximumCode;
  double chromaOffset = std::pow(2.0, bits - 1), chromaRange = maximumCode;
  if (!color.fullRange) {
    lumaOffset = 16 * step;
    lumaRange = 219 * step;
    chromaOffset = 128 * step;
    chromaRange = 224 * step;
  }
  const double ys = codePerSample / lumaRange;
  const double cs = codePerSample / chromaRange;

  YCbCrToRGB result;
  const double rows[9] = {1, 0, 2 * (1 - kr),                            //
                          1, -2 * kb * (1 - kb) / kg, -2 * kr * (1 - kr) / kg,  //
                          1, 2 * (1 - kb), 0};
  for (int row = 0; row < 3; ++row) {
    result.matrix[row * 3 + 0] = static_cast<float>(rows[row * 3 + 0] * ys);
    result.matrix[row * 3 + 1] = static_cast<float>(rows[row * 3 + 1] * cs);
    result.matrix[row * 3 + 2] = static_cast<float>(rows[row * 3 + 2] * cs);
  }
  result.offset = {static_cast<float>(lumaOffset / codePerSample), static_cast<float>(chromaOffset / codePerSample),
                   static_cast<float>(chromaOffset / codePerSample)};
  return result;
}

}  // namespace zyl::ui
