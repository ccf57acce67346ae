#pragma once
// How a local desktop session ended, and the media refusals of its start.
// Plain values; may cross threads.
#include "stream-core/protocol/core_errors.hpp"

namespace zyl::core {

enum class ZYLLocalDesktopEnd {
  stopped,          // the session was stopped
  cancelled,        // the request was denied, withdrawn or expired
  hostEnded,        // the host revoked or failed the session
  windowsUnlocked,  // a sign-in session ended because the user signed in
  unknown,          // any other end (permission closed, task cancelled)
};

class ZYLLocalDesktopMediaError : public Error {
 public:
  enum class Case { bitrateLimit, sourceResolutionUnavailable, minimumBitrate };

  // Every usable media needs more than the requested bitrate (Mbit/s).
  static ZYLLocalDesktopMediaError bitrateLimit(int megabits) { return {Case::bitrateLimit, megabits}; }
  // The host's source cannot give the resolution start needs.
  static ZYLLocalDesktopMediaError sourceResolutionUnavailable() { return {Case::sourceResolutionUnavailable, 0}; }
  // An explicit bitrate below the smallest one was requested.
  static ZYLLocalDesktopMediaError minimumBitrate() { return {Case::minimumBitrate, 0}; }

  Case kind() const { return kind_; }
  // The requested bitrate of bitrateLimit; 0 otherwise.
  int megabits() const { return megabits_; }
  const char* what() const noexcept override;

  friend bool operator==(const ZYLLocalDesktopMediaError& a, const ZYLLocalDesktopMediaError& b) {
    return a.kind_ == b.kind_ && a.megabits_ == b.megabits_;
  }

 private:
  ZYLLocalDesktopMediaError(Case kind, int megabits) : kind_(kind), megabits_(megabits) {}
  Case kind_;
  int megabits_;
};

}  // namespace zyl::core
