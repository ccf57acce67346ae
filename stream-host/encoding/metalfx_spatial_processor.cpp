/*
 * Scales frames on one worker thread into a fixed ring of output pictures. process() checks the
 * picture, claims a slot and queues a job; the worker takes jobs in order and calls either the
 * output callback, with a closure that gives the slot back, or the failure callback. Slots and
 * queue live in a state that the worker owns jointly with the processor, so it stays valid when a
 * callback destroys the processor. The slot lock and the queue lock are taken one after the other,
 * never nested.
 */
#include "stream-host/encoding/metalfx_spatial_processor.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "stream-host/catalog/host_localization.hpp"
#include "stream-host/encoding/nv12_scaler.hpp"

namespace zyl::host {

struct MetalFXSpatialProcessor::Shared : std::enable_shared_from_this<Shared> {
  struct Slot {
    platform::PixelBuffer picture;
    bool busy = false;
    std::uint64_t generation = 0;  // which frame holds the slot
  };
  struct Job {
    platform::PixelBuffer input;
    platform::MediaTime time;
    std::size_t slot = 0;
    std::uint64_t generation = 0;
    Output output;
    Failure failed;
  };

  // Guards only the busy flags and generations; never held across a call out.
  std::mutex slotLock;
  std::vector<Slot> slots;

  std::mutex queueLock;
  std::condition_variable_any wake;
  std::deque<Job> jobs;  // at most one per slot

  std::unique_ptr<Nv12Scaler> scaler;  // worker thread only, once started
  std::jthread worker;

  // Claims the first slot that is not busy and raises its generation, which marks this one use.
  // The first claim of slot 0 returns {0, 1}; after free(0, 1) the next returns {0, 2}, so a
  // repeated free(0, 1) no longer matches and cannot take the slot from the newer frame. With no
  // slot left it returns nothing instead of waiting.
  std::optional<std::pair<std::size_t, std::uint64_t>> take() {
    std::lock_guard lock(slotLock);
    for (std::size_t index = 0; index < slots.size(); ++index) {
      Slot& slot = slots[index];
      if (slot.busy) continue;
      slot.busy = true;
      return std::pair{index, ++slot.generation};
    }
    return std::nullopt;
  }

  void free(std::size_t index, std::uint64_t generation) {
    std::lock_guard lock(slotLock);
    Slot& slot = slots[index];
    if (slot.generation == generation) slot.busy = false;
  }

  void start() {
    // shared_from_this() needs an existing shared_ptr owner, so this cannot move into a
    // constructor. The thread's own reference lasts until work() returns, which is why stop() has
    // to be called to end it.
    worker = std::jthread([self = shared_from_this()](std::stop_token stop) { self->work(stop); });
  }

  void work(std::stop_token stop) {
    for (;;) {
      Job job;
      {
        std::unique_lock lock(queueLock);
        wake.wait(lock, stop, [this] { return !jobs.empty(); });
        // Tested before the pop, so a frame still queued when the stop arrives stays there for
        // stop() to fail.
        if (stop.stop_requested()) return;
        job = std::move(jobs.front());
        jobs.pop_front();
      }
      platform::PixelBuffer target;
      {
        std::lock_guard lock(slotLock);
        target = slots[job.slot].picture;
      }
      if (scaler->scale(job.input, target)) {
        job.input = {};
        Release release = [weak = weak_from_this(), slot = job.slot, generation = job.generation] {
          if (const auto alive = weak.lock()) alive->free(slot, generation);
        };
        job.output(std::move(target), job.time, std::move(release));
      } else {
        // Freed first, so that a process() call made from the failure callback can already claim
        // this slot.
        free(job.slot, job.generation);
        if (job.failed) job.failed(job.time);
      }
      if (stop.stop_requested()) return;
    }
  }

  void stop() {
    worker.request_stop();
    if (std::this_thread::get_id() == worker.get_id())
      worker.detach();  // inside an output callback: the worker holds us and ends after it
    else if (worker.joinable())
      worker.join();
    // Frames still waiting end through their failure callbacks, so that
    // whoever counts frames in flight sees each of them end.
    std::deque<Job> waiting;
    {
      std::lock_guard lock(queueLock);
      waiting.swap(jobs);
    }
    for (Job& job : waiting)
      if (job.failed) job.failed(job.time);
  }
};

platform::DomainFailure MetalFXSpatialProcessor::error(std::string text) {
  return platform::DomainFailure({kMetalFXErrorDomain, 1, std::move(text)});
}

MetalFXSpatialProcessor::MetalFXSpatialProcessor(int inputWidth, int inputHeight, int outputWidth, int outputHeight,
                                                 int slotCount, platform::FourCC format)
    : inputWidth_(inputWidth),
      inputHeight_(inputHeight),
      outputWidth_(outputWidth),
      outputHeight_(outputHeight),
      format_(format) {
  // Both sides must grow: 1280×720 to 1280×1080 is refused. The check sits outside the try, so its
  // error keeps its own text.
  if (inputWidth >= outputWidth || inputHeight >= outputHeight) throw error(Tr("mac_error_metalfx_upscale"));
  auto shared = std::make_shared<Shared>();
  try {
    if (format != platform::kPixelFormat420v && format != platform::kPixelFormat420f)
      throw std::runtime_error("format");
    shared->scaler = std::make_unique<Nv12Scaler>(inputWidth, inputHeight, outputWidth, outputHeight);
    // A first pass proves that the scaler takes these sizes.
    const auto probe = platform::PixelBuffer::create(format, inputWidth, inputHeight);
    for (int index = 0; index < std::max(2, slotCount); ++index)
      shared->slots.push_back({platform::PixelBuffer::create(format, outputWidth, outputHeight)});
    if (!shared->scaler->scale(probe, shared->slots.front().picture)) throw std::runtime_error("scaler");
  } catch (const std::exception&) {
    throw error(Tr("mac_error_metalfx_support"));
  }
  // Started after the probe, which uses the scaler on this thread, and after the steps that throw
  // above: a running worker keeps the shared state alive, and no destructor would stop it if
  // construction failed.
  shared->start();
  shared_ = std::move(shared);
}

MetalFXSpatialProcessor::~MetalFXSpatialProcessor() { shared_->stop(); }

int MetalFXSpatialProcessor::slotCount() const { return static_cast<int>(shared_->slots.size()); }

bool MetalFXSpatialProcessor::process(const platform::PixelBuffer& picture, platform::MediaTime presentationTime,
                                      Output output, Failure failed) {
  if (picture.format() != format_ || picture.width() != inputWidth_ ||
      picture.height() != inputHeight_)
    return false;
  const auto slot = shared_->take();
  if (!slot) return false;
  // Nothing of this object is touched once the job is queued: its output
  // may already be running, and may drop the processor.
  std::lock_guard lock(shared_->queueLock);
  shared_->jobs.push_back({picture, presentationTime, slot->first, slot->second, std::move(output), std::move(failed)});
  shared_->wake.notify_all();
  return true;
}

}  // namespace zyl::host
