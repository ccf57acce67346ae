#pragma once
// What both ways of preparing a session's media share: the
// connection-capabilities query a host answers with its snapshot, the smart
// engine's media document for a chosen profile, and the check of a pending
// local request against the host's source. Pure functions on the calling
// thread.
#include <cstdint>
#include <string>

#include "platform/json.hpp"
#include "smart-client/desktop/desktop_media_profile.hpp"

namespace zyl::player {

struct DesktopConnectionCapabilities {
  // The query for `media` (its frame-rate mode and codec are not sent; the
  // host picks the codec itself).
  static platform::Json request(const std::string& receiver, const std::string& host,
                                const smart::DesktopMediaProfile& media);
};

struct DesktopSmartCapabilities {
  // The engine's "session_media" document for `profile` within `mask`. The
  // host compares it with the requested media, so an answer that describes
  // another size, rate, bitrate or codec, or no object at all, is
  // DesktopRequestFailure::noProfile; the engine's refusal passes on.
  static platform::Json media(const platform::Json& snapshot, const std::string& host,
                              const smart::DesktopMediaProfile& profile, std::uint16_t mask, bool windowsSignIn);
};

// Throws ZYLSmartError "source_changed" unless the envelope's "sourceId",
// "sourceGeneration", "sourceWidth" and "sourceHeight" agree with the
// source's "id", "generation", "width" and "height": each pair absent on
// both sides or present on both and equal.
void checkIntentSource(const platform::Json& envelope, const platform::Json& source);

}  // namespace zyl::player
