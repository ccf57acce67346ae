#pragma once
// Why media preparation found nothing to stream: no verified profile under
// the preference's bitrate cap (in Mbit/s), no size for the host's source,
// or a bitrate under the minimum. A plain value.
#include <cstdint>
#include <exception>

namespace zyl::player {

class MediaError : public std::exception {
 public:
  enum class Case { bitrateLimit, sourceResolutionUnavailable, minimumBitrate };

  static MediaError bitrateLimit(std::int64_t capMbps) { return {Case::bitrateLimit, capMbps}; }
  static MediaError sourceResolutionUnavailable() { return {Case::sourceResolutionUnavailable, 0}; }
  static MediaError minimumBitrate() { return {Case::minimumBitrate, 0}; }

  Case kind() const { return kind_; }
  // The cap of bitrateLimit; 0 otherwise.
  std::int64_t limit() const { return limit_; }
  const char* what() const noexcept override;

 private:
  MediaError(Case kind, std::int64_t limit) : kind_(kind), limit_(limit) {}
  Case kind_;
  std::int64_t limit_;
};

}  // namespace zyl::player
