#pragma once
// The stream profile a native desktop session asks the engine worker for:
// the approved media profile's size, rate and codec on top of the passive
// arm's capture and audio choices, with the fixed settings a desktop stream
// always uses. Pure; any thread.
#include <optional>

#include "smart-client/desktop/desktop_media_profile.hpp"
#include "stream-host/profile/stream_profile.hpp"

namespace zyl::host {

// `passive`: the passive arm's profile; `media`: the authorization's media
// profile; `audio`: the lease allows desktop audio. Nothing when the media
// profile names a codec other than "h264" or "hevc".
std::optional<StreamProfile> desktopStreamProfile(const StreamProfile& passive,
                                                  const std::optional<smart::DesktopMediaProfile>& media, bool audio);

}  // namespace zyl::host
