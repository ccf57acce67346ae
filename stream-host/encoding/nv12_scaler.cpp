/*
 * Resizes a two-plane 4:2:0 picture by treating it as three gray pictures: luma, and the two
 * chroma components once they are pulled apart. scale() hands the chroma plane to a standing
 * worker thread, filters the luma on the calling thread, then waits for the chroma result. One
 * mutex and one condition variable carry the request and the answer between the two threads, while
 * the filter contexts and work buffers belong to one side each. There is room for a single
 * request, so calls to scale() must not overlap.
 */
#include "stream-host/encoding/nv12_scaler.hpp"

extern "C" {
#include <libswscale/swscale.h>
}

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace zyl::host {
namespace {

struct FreeContext {
  void operator()(SwsContext* context) const { sws_freeContext(context); }
};
using Context = std::unique_ptr<SwsContext, FreeContext>;

// Makes a bicubic filter for one 8-bit plane of fixed sizes. A null context becomes an exception,
// so a Planes object that was constructed has both of its filters.
Context grayScaler(int inputWidth, int inputHeight, int outputWidth, int outputHeight) {
  Context context(sws_getContext(inputWidth, inputHeight, AV_PIX_FMT_GRAY8, outputWidth, outputHeight, AV_PIX_FMT_GRAY8,
                                 SWS_BICUBIC, nullptr, nullptr, nullptr));
  if (!context) throw std::runtime_error("The scaler cannot take these sizes");
  return context;
}

struct PlaneView {
  const std::uint8_t* pixels;
  std::size_t stride;
};

struct PlaneTarget {
  std::uint8_t* pixels;
  std::size_t stride;
};

// sws_scale takes arrays of planes; a gray picture fills just the first entry. The whole plane
// goes in as one slice starting at row 0, and the call returns the number of rows written, so zero
// or a negative error code counts as failure.
bool scalePlane(SwsContext* context, PlaneView source, int sourceHeight, PlaneTarget target) {
  const std::uint8_t* sources[4] = {source.pixels, nullptr, nullptr, nullptr};
  const int sourceStrides[4] = {static_cast<int>(source.stride), 0, 0, 0};
  std::uint8_t* targets[4] = {target.pixels, nullptr, nullptr, nullptr};
  const int targetStrides[4] = {static_cast<int>(target.stride), 0, 0, 0};
  return sws_scale(context, sources, sourceStrides, 0, sourceHeight, targets, targetStrides) > 0;
}

bool is420(platform::FourCC format) {
  return format == platform::kPixelFormat420v || format == platform::kPixelFormat420f;
}

// Rounds up so that an odd last column or row still has its chroma sample: 1279 gives 640, as 1280
// does.
int halfUp(int value) { return (value + 1) / 2; }

}  // namespace

struct Nv12Scaler::Planes {
  // Members are initialised in the order of their declaration, and the chroma filter and buffers
  // read the chroma sizes set before them. A 1920×1080 input gives 960×540 chroma, 518,400 bytes
  // for each component. If a filter cannot be made, the exception leaves before the thread exists.
  Planes(int inputWidth, int inputHeight, int outputWidth, int outputHeight)
      : width(inputWidth),
        height(inputHeight),
        outputWidth(outputWidth),
        outputHeight(outputHeight),
        chromaWidth(halfUp(inputWidth)),
        chromaHeight(halfUp(inputHeight)),
        outputChromaWidth(halfUp(outputWidth)),
        outputChromaHeight(halfUp(outputHeight)),
        luma(grayScaler(inputWidth, inputHeight, outputWidth, outputHeight)),
        chroma(grayScaler(chromaWidth, chromaHeight, outputChromaWidth, outputChromaHeight)),
        blue(static_cast<std::size_t>(chromaWidth) * chromaHeight),
        red(blue.size()),
        scaledBlue(static_cast<std::size_t>(outputChromaWidth) * outputChromaHeight),
        scaledRed(scaledBlue.size()),
        worker([this](std::stop_token stop) { work(stop); }) {}

  // The worker waits on a plain condition variable that ignores the jthread's stop token, so this
  // flag is what wakes it for good. Being the last member, the thread is then joined before the
  // mutex, buffers and filters it uses are destroyed.
  ~Planes() {
    {
      std::lock_guard lock(mutex);
      stopping = true;
    }
    changed.notify_all();
  }

  // The chroma of one frame on the chroma thread, while the caller does the luma.
  void startChroma(PlaneView source, PlaneTarget target) {
    std::lock_guard lock(mutex);
    chromaSource = source;
    chromaTarget = target;
    chromaPending = true;
    // Cleared under the same lock that posts the request; otherwise finishChroma() could return at
    // once with the previous frame's result.
    chromaDone = false;
    changed.notify_all();
  }

  bool finishChroma() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return chromaDone; });
    return chromaScaled;
  }

  void work(std::stop_token) {
    for (;;) {
      PlaneView source{};
      PlaneTarget target{};
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return chromaPending || stopping; });
        if (stopping) return;
        chromaPending = false;
        source = chromaSource;
        target = chromaTarget;
      }
      // Runs without the mutex: the views were copied out above, and the work buffers are touched
      // by this thread alone.
      const bool scaled = scaleChroma(source, target);
      {
        std::lock_guard lock(mutex);
        chromaScaled = scaled;
        chromaDone = true;
      }
      changed.notify_all();
    }
  }

  // Apart, each chroma plane is one more gray picture for the filter.
  bool scaleChroma(PlaneView source, PlaneTarget target) {
    for (int y = 0; y < chromaHeight; ++y) {
      const std::uint8_t* row = source.pixels + static_cast<std::size_t>(y) * source.stride;
      std::uint8_t* b = blue.data() + static_cast<std::size_t>(y) * chromaWidth;
      std::uint8_t* r = red.data() + static_cast<std::size_t>(y) * chromaWidth;
      // The two components alternate byte by byte, so x = 3 reads bytes 6 and 7 of the row. The
      // loop at the end weaves the scaled planes back the same way.
      for (int x = 0; x < chromaWidth; ++x) {
        b[x] = row[2 * x];
        r[x] = row[2 * x + 1];
      }
    }
    // The work planes are packed, with a stride equal to their width, unlike the pictures, whose
    // own strides are used to step through rows.
    const auto planeStride = static_cast<std::size_t>(chromaWidth);
    const auto scaledStride = static_cast<std::size_t>(outputChromaWidth);
    if (!scalePlane(chroma.get(), {blue.data(), planeStride}, chromaHeight, {scaledBlue.data(), scaledStride}) ||
        !scalePlane(chroma.get(), {red.data(), planeStride}, chromaHeight, {scaledRed.data(), scaledStride}))
      return false;
    for (int y = 0; y < outputChromaHeight; ++y) {
      std::uint8_t* row = target.pixels + static_cast<std::size_t>(y) * target.stride;
      const std::uint8_t* b = scaledBlue.data() + static_cast<std::size_t>(y) * scaledStride;
      const std::uint8_t* r = scaledRed.data() + static_cast<std::size_t>(y) * scaledStride;
      for (int x = 0; x < outputChromaWidth; ++x) {
        row[2 * x] = b[x];
        row[2 * x + 1] = r[x];
      }
    }
    return true;
  }

  const int width, height, outputWidth, outputHeight;
  const int chromaWidth, chromaHeight, outputChromaWidth, outputChromaHeight;
  Context luma;    // caller's thread
  Context chroma;  // chroma thread
  // The chroma thread's planes.
  std::vector<std::uint8_t> blue, red, scaledBlue, scaledRed;

  std::mutex mutex;
  std::condition_variable changed;
  PlaneView chromaSource{};
  PlaneTarget chromaTarget{};
  bool chromaPending = false;
  bool chromaDone = false;
  bool chromaScaled = false;
  bool stopping = false;
  std::jthread worker;  // last: it starts once everything above is in place
};

Nv12Scaler::Nv12Scaler(int inputWidth, int inputHeight, int outputWidth, int outputHeight)
    : planes_(std::make_unique<Planes>(inputWidth, inputHeight, outputWidth, outputHeight)) {}

Nv12Scaler::~Nv12Scaler() = default;

bool Nv12Scaler::scale(const platform::PixelBuffer& source, const platform::PixelBuffer& target) {
  Planes& p = *planes_;
  // Checked before any work is posted, so a refused pair of pictures leaves the chroma thread idle
  // and the target untouched.
  if (!source || !target || !is420(source.format()) || !is420(target.format()) || source.width() != p.width ||
      source.height() != p.height || target.width() != p.outputWidth || target.height() != p.outputHeight)
    return false;
  p.startChroma({source.plane(1), source.stride(1)}, {target.plane(1), target.stride(1)});
  const bool luma = scalePlane(p.luma.get(), {source.plane(0), source.stride(0)}, p.height,
                               {target.plane(0), target.stride(0)});
  // Waited for even when the luma failed. Returning early would leave the chroma thread reading
  // and writing through plane pointers whose pictures the caller may already have let go.
  const bool chroma = p.finishChroma();
  return luma && chroma;
}

}  // namespace zyl::host
