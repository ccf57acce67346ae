/*
 * Judges each decoded frame against the probe's profile and keeps one verdict, which a single bad
 * frame turns false for good.
 */
#include "stream-host/codecs/codec_probe_output.hpp"

namespace zyl::host {
namespace {

bool frameMatches(const platform::PixelBuffer& buffer, std::int32_t status, const RuntimeCodecProfile& profile) {
  const platform::FourCC expected = profile.bitDepth == 10 ? platform::kPixelFormatX420 : platform::kPixelFormat420v;
  return status == 0 && buffer.width() == profile.width && buffer.height() == profile.height &&
         buffer.format() == expected && !buffer.attachments().fullRange;
}

}  // namespace

void CodecProbeOutput::receiveImage(const platform::PixelBuffer& buffer, std::int32_t status) {
  {
    // The order matters: the buffer and profile are tested before frameMatches reads them. A
    // rejected frame still reaches the release below, so the waiting thread is woken.
    const bool good = buffer && profile_ && frameMatches(buffer, status, *profile_);
    const std::lock_guard guard(lock_);
    accepted_ = accepted_ && good;
  }
  ready_.release();
}

bool CodecProbeOutput::accepted() const {
  const std::lock_guard guard(lock_);
  return accepted_;
}

}  // namespace zyl::host
