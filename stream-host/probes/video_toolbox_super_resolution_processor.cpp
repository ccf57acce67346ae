/*
 * Checks that the scaler offers the wanted size and factor, settles on one pixel format, and then
 * passes source pictures to the session, pairing each with a destination from the pool. The
 * constructor chooses the format first because both the pool and the session are created with it.
 * process() compares sources with the values fixed there, and makeSourceBuffer() builds pictures
 * that pass that comparison. Set-up failures are thrown, while a refused source or missing
 * destination is reported through the completion.
 */
#include "stream-host/probes/video_toolbox_super_resolution_processor.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <sstream>
#include <utility>

namespace zyl::host {
namespace {

using platform::FourCC;
using platform::fourCC;

// The order of preference decides, not the order offered: {420v, BGRA} gives BGRA. The list must
// not be empty, because front() is the fallback.
FourCC choosePixelFormat(const std::vector<FourCC>& offered) {
  for (const FourCC preferred : {fourCC("BGRA"), fourCC("420f"), fourCC("420v")}) {
    if (std::find(offered.begin(), offered.end(), preferred) != offered.end()) return preferred;
  }
  return offered.front();
}

// Stream output drops trailing zeros, so 2.0F reads "2" where std::to_string would give
// "2.000000".
std::string factorText(float factor) {
  std::ostringstream text;
  text << factor;
  return text.str();
}

}  // namespace

platform::DomainFailure VideoToolboxSuperResolutionProcessor::error(std::string text) {
  return platform::DomainFailure({kSuperResolutionProcessorDomain, 1, std::move(text)});
}

bool VideoToolboxSuperResolutionProcessor::offers(const std::vector<float>& factors, float factor) {
  return std::any_of(factors.begin(), factors.end(), [factor](float f) { return std::fabs(f - factor) < 0.001F; });
}

VideoToolboxSuperResolutionProcessor::VideoToolboxSuperResolutionProcessor(
    int width, int height, float scaleFactor, std::shared_ptr<platform::SuperResolutionScaler> scaler)
    : inputWidth_(width), inputHeight_(height), scaleFactor_(scaleFactor) {
  // The null test comes first so that a missing scaler ends in this error instead of being
  // dereferenced.
  if (!scaler || !offers(scaler->supportedScaleFactors(width, height), scaleFactor)) {
    throw error("Scale factor " + factorText(scaleFactor) + "x tidak didukung untuk " + std::to_string(width) + "x" +
                std::to_string(height));
  }
  const auto formats = scaler->supportedPixelFormats(width, height, scaleFactor);
  if (formats.empty()) throw error("VideoToolbox tidak melaporkan pixel format super resolution");
  pixelFormat_ = choosePixelFormat(formats);
  // Rounds to the nearest pixel, halves upwards: 1.5 times a width of 1279 is 1918.5 and gives
  // 1919, where a plain cast would give 1918.
  outputWidth_ = static_cast<int>(std::lround(static_cast<double>(scaleFactor) * width));
  outputHeight_ = static_cast<int>(std::lround(static_cast<double>(scaleFactor) * height));
  try {
    outputPool_ = std::make_unique<platform::PixelBufferPool>(pixelFormat_, outputWidth_, outputHeight_);
    // Three destinations ready before the first frame; they return to the pool here.
    std::vector<platform::PixelBuffer> warm;
    // Holding all three at once keeps the pool from answering a later request with an earlier
    // picture.
    for (int i = 0; i < 3; ++i) warm.push_back(outputPool_->make());
  } catch (const std::exception&) {
    throw error("Gagal membuat output pool VideoToolbox (-1)");
  }
  // Outside the try block, so a start failure reaches the caller with its own error, not the
  // pool's.
  session_ = scaler->startSession(width, height, scaleFactor, pixelFormat_);
}

platform::PixelBuffer VideoToolboxSuperResolutionProcessor::makeSourceBuffer() const {
  try {
    return platform::PixelBuffer::create(pixelFormat_, inputWidth_, inputHeight_);
  } catch (const std::exception&) {
    throw error("Gagal membuat source buffer VideoToolbox (-1)");
  }
}

bool VideoToolboxSuperResolutionProcessor::process(const platform::PixelBuffer& source,
                                                   platform::MediaTime presentationTime, Completion completion) {
  if (!source || source.width() != inputWidth_ || source.height() != inputHeight_ ||
      source.format() != pixelFormat_) {
    // Runs on the calling thread before process() returns, so the completion must not wait for a
    // lock the caller holds.
    completion(error("Source buffer tidak cocok dengan konfigurasi").error());
    return false;
  }
  platform::PixelBuffer destination;
  try {
    destination = outputPool_->make();
  } catch (const std::exception&) {
    completion(error("Gagal menyiapkan frame VideoToolbox (-1)").error());
    return false;
  }
  // The callback keeps its own PixelBuffer object, since the local one may be gone by the time the
  // scaler finishes.
  return session_->process(source, destination, presentationTime,
                           [destination, completion = std::move(completion)](std::optional<platform::DomainError> e) {
                             if (e) {
                               completion(std::move(*e));
                             } else {
                               completion(destination);
                             }
                           });
}

}  // namespace zyl::host
