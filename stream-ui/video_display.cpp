/*
 * Holds one frame slot between the submitting thread and the main thread. submit() fills the slot
 * and queues a deliver() task unless scheduled_ says one is already waiting; deliver() hands the
 * frame to a snapshot of the targets. Token and generation are compared on submission, on delivery
 * and before each target, so work queued for an ended stream falls away. A token of 0 means that
 * no stream is shown.
 */
#include "stream-ui/video_display.hpp"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string_view>

#include "platform/clock.hpp"
#include "platform/main_queue.hpp"
#include "platform/secure_random.hpp"
#include "platform/signpost.hpp"

namespace zyl::ui {
namespace {

constexpr std::string_view kLogSubsystem = "com.zyl.stream.apple";
constexpr std::string_view kLogCategory = "VideoDisplay";

std::uint64_t uptimeNanoseconds() { return static_cast<std::uint64_t>(platform::monotonicNow().count()); }

core::UUID randomGeneration() {
  core::UUID uuid;
  if (platform::fillRandom(uuid.bytes) != 0) throw std::runtime_error("random source failed");
  // Sets the version 4 and variant bits of a random UUID: 0xAB in byte 6 becomes 0x4B, and 0xFF in
  // byte 8 becomes 0xBF.
  uuid.bytes[6] = static_cast<std::uint8_t>((uuid.bytes[6] & 0x0f) | 0x40);
  uuid.bytes[8] = static_cast<std::uint8_t>((uuid.bytes[8] & 0x3f) | 0x80);
  return uuid;
}

}  // namespace

std::shared_ptr<ZYLVideoDisplay> ZYLVideoDisplay::create() {
  // The constructor is private, so make_shared cannot reach it. Shared ownership is required
  // because the queued tasks use weak_from_this().
  std::shared_ptr<ZYLVideoDisplay> display(new ZYLVideoDisplay());
  display->generation_ = randomGeneration();
  return display;
}

// Close the previous stream first: scheduled_ is not reset here. If it were still true, submit()
// would queue nothing, and the waiting task would return on its old token without clearing it.
void ZYLVideoDisplay::begin(std::uint64_t sessionToken, core::UUID generation) {
  std::lock_guard guard(lock_);
  token_ = sessionToken;
  generation_ = generation;
  statistics_ = {};
}

bool ZYLVideoDisplay::close(std::optional<std::uint64_t> expectedToken, std::optional<core::UUID> expectedGeneration) {
  {
    std::lock_guard guard(lock_);
    if (expectedToken && *expectedToken != token_) return false;
    if (expectedGeneration && *expectedGeneration != generation_) return false;
    token_ = 0;
    latest_.reset();
    scheduled_ = false;
  }
  // Runs after the lock is released, since a target may call back into the display and the mutex
  // is not recursive.
  clearTargets();
  return true;
}

void ZYLVideoDisplay::submit(core::ZYLVideoFrame::Ptr frame) {
  if (!frame) return;
  const std::uint64_t expectedToken = frame->sessionToken;
  core::UUID attempt;
  {
    std::lock_guard guard(lock_);
    if (token_ == 0 || frame->sessionToken != token_ || !frame->generation || *frame->generation != generation_) {
      return;
    }
    statistics_.submitted += 1;
    const bool pending = scheduled_;
    // Three frames before the main thread gets its turn count as 3 submitted, 2 replaced and 1
    // delivered. enqueued_ restarts with each, so the measured wait is that of the newest frame.
    if (pending) statistics_.replaced += 1;
    latest_ = std::move(frame);
    enqueued_ = uptimeNanoseconds();
    if (pending) return;  // the waiting delivery carries this frame
    scheduled_ = true;
    attempt = generation_;
  }
  platform::MainQueue::async([weak = weak_from_this(), expectedToken, attempt] {
    if (const auto display = weak.lock()) display->deliver(expectedToken, attempt);
  });
}

void ZYLVideoDisplay::fence(core::UUID expectedGeneration) {
  {
    std::lock_guard guard(lock_);
    if (generation_ != expectedGeneration) return;
    token_ = 0;
    latest_.reset();
    scheduled_ = false;
  }
  platform::MainQueue::async([weak = weak_from_this(), expectedGeneration] {
    const auto display = weak.lock();
    if (!display) return;
    {
      std::lock_guard guard(display->lock_);
      // A begin() since the fence has set a new token; clearing now would blank the new stream.
      if (display->token_ != 0 || display->generation_ != expectedGeneration) return;
    }
    display->clearTargets();
  });
}

core::ZYLVideoFrame::Ptr ZYLVideoDisplay::attach(const void* owner, Target target) {
  // A second attach keeps the first target. The shared pointer keeps a running target alive even
  // if it detaches itself.
  if (!isAttached(owner)) targets_.emplace_back(owner, std::make_shared<const Target>(std::move(target)));
  std::lock_guard guard(lock_);
  return latest_;
}

void ZYLVideoDisplay::detach(const void* owner) {
  std::erase_if(targets_, [owner](const auto& entry) { return entry.first == owner; });
}

bool ZYLVideoDisplay::isAttached(const void* owner) const {
  return std::any_of(targets_.begin(), targets_.end(), [owner](const auto& entry) { return entry.first == owner; });
}

ZYLVideoDisplay::HandoffStatistics ZYLVideoDisplay::statistics() const {
  std::lock_guard guard(lock_);
  return statistics_;
}

bool ZYLVideoDisplay::stillShowing(std::uint64_t expectedToken, const core::UUID& attempt) const {
  std::lock_guard guard(lock_);
  return token_ == expectedToken && generation_ == attempt;
}

void ZYLVideoDisplay::deliver(std::uint64_t expectedToken, core::UUID attempt) {
  core::ZYLVideoFrame::Ptr frame;
  std::uint64_t wait = 0;
  {
    std::lock_guard guard(lock_);
    if (token_ != expectedToken || generation_ != attempt || !scheduled_ || !latest_) return;
    scheduled_ = false;
    statistics_.delivered += 1;
    const std::uint64_t now = uptimeNanoseconds();
    wait = now > enqueued_ ? now - enqueued_ : 0;
    statistics_.maximumHandoffNanoseconds = std::max(statistics_.maximumHandoffNanoseconds, wait);
    // Copied, not moved, so that a view attached later still gets this frame from attach().
    frame = latest_;
  }
  if (platform::signpost::enabled()) {
    char message[48];
    // Fits the buffer: 8 characters of text, at most 20 digits and the terminator make 29 of 48
    // bytes.
    std::snprintf(message, sizeof message, "wait_us=%llu", static_cast<unsigned long long>(wait / 1000));
    platform::signpost::event(kLogSubsystem, kLogCategory, "VideoDisplayHandoff", message);
  }
  const ZYLVideoFormat format = ZYLVideoFormat::of(*frame);
  // The handler hears of a new shape before any target gets the frame. clearTargets() empties
  // format_, so the next stream's first frame is reported even if its shape is the same.
  if (!format_ || *format_ != format) {
    format_ = format;
    if (formatHandler_) formatHandler_(format);
  }
  // A target may attach or detach others while it runs: walk a snapshot.
  const auto targets = targets_;
  for (const auto& [owner, target] : targets) {
    // The format handler or an earlier target may have ended the stream; the rest must not show a
    // frame after being cleared.
    if (!stillShowing(expectedToken, attempt)) return;
    (*target)(frame);
  }
}

void ZYLVideoDisplay::clearTargets() {
  format_.reset();
  const auto targets = targets_;
  for (const auto& [owner, target] : targets) (*target)(nullptr);
}

}  // namespace zyl::ui
