#include "codec-preparation/pixel_transfer.hpp"

extern "C" {
#include <libswscale/swscale.h>
}

#include "codec-preparation/impl/libav_pixels.hpp"

namespace zyl::codec {
namespace {

int flagsOf(PixelTransfer::Filter filter) {
  switch (filter) {
    case PixelTransfer::Filter::bilinear:
      return SWS_BILINEAR;
    case PixelTransfer::Filter::bicubic:
      return SWS_BICUBIC;
    case PixelTransfer::Filter::lanczos:
      return SWS_LANCZOS | SWS_ACCURATE_RND;
  }
  return SWS_BILINEAR;
}

}  // namespace

PixelTransfer::PixelTransfer(Filter filter) : converter_(std::make_unique<SwsConverter>(flagsOf(filter))) {}
PixelTransfer::~PixelTransfer() = default;

bool PixelTransfer::transfer(const platform::PixelBuffer& source, const platform::PixelBuffer& target) {
  if (!source || !target) return false;
  const auto from = libavPixels(source.format());
  const auto to = libavPixels(target.format());
  if (!from || !to) return false;
  std::uint8_t* sourceData[4];
  int sourceLinesize[4];
  std::uint8_t* targetData[4];
  int targetLinesize[4];
  libavPlanes(source, sourceData, sourceLinesize);
  libavPlanes(target, targetData, targetLinesize);
  return converter_->convert({*from, source.width(), source.height()}, sourceData, sourceLinesize,
                             {*to, target.width(), target.height()}, targetData, targetLinesize,
                             source.hdr() || target.hdr());
}

}  // namespace zyl::codec
