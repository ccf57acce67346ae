/*
 * Turns interval and event calls into signpost messages, and returns before building any string
 * when signposts are off. Matching begin and end events is left to the reader, by name and
 * identifier.
 */
#include "stream-core/device-media/host_video_log.hpp"

#include <atomic>
#include <string>

#include "platform/signpost.hpp"

namespace zyl::core::host_video {

std::uint64_t freshIdentifier() {
  static std::atomic<std::uint64_t> next{1};
  // Relaxed order is enough because only uniqueness matters; the counter orders no other memory.
  // Identifiers start at 1.
  return next.fetch_add(1, std::memory_order_relaxed);
}

void beginInterval(std::string_view name, std::uint64_t identifier) {
  if (!platform::signpost::enabled()) return;
  platform::signpost::event(kLogSubsystem, kLogCategory, name, "begin id=" + std::to_string(identifier));
}

void endInterval(std::string_view name, std::uint64_t identifier, std::optional<std::int32_t> status) {
  if (!platform::signpost::enabled()) return;
  std::string message = "end id=" + std::to_string(identifier);
  if (status) message += " status=" + std::to_string(*status);
  platform::signpost::event(kLogSubsystem, kLogCategory, name, message);
}

void event(std::string_view name, std::optional<std::int32_t> status) {
  if (!platform::signpost::enabled()) return;
  platform::signpost::event(kLogSubsystem, kLogCategory, name, status ? "status=" + std::to_string(*status) : "");
}

}  // namespace zyl::core::host_video
