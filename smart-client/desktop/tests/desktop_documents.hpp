#pragma once
// Valid desktop documents for the DesktopWire tests, each built the way its
// sender builds it; tests mutate copies.
#include <functional>
#include <string>

#include "platform/json.hpp"

namespace zyl::test::desktop {

using platform::Json;

inline const std::string kClientRequestId(32, 'c');
inline const std::string kRequestId(32, 'd');
inline const std::string kSessionId(32, 'e');
inline const std::string kGeneration(32, 'f');

// A media record the engine's "media" service accepts.
Json smartMedia(int width = 1920, int height = 1080, int fps = 60, int mbps = 20, const char* codec = "h264");
// An RTC identity the engine's "rtc_identity" service accepts.
Json rtcIdentity();
Json source();
Json scopes(bool video, bool audio, bool input);

// A local "requestSession" asking for video, audio and input.
Json sessionRequest();
// Its internet form, for rtcIdentity() and extras 4.
Json internetSessionRequest();

// A lease in `status`; with a session (id, generation, token 42, video,
// audio and input granted) or without (empty, "0", nothing granted).
Json lease(const char* status, bool session);
Json callback();
Json capabilities();

// How `action` ends: "ok", a DesktopWire failure's word, "engine:<code>" for
// an engine service's refusal, or "json_error" for the JSON reader or writer.
std::string outcome(const std::function<void()>& action);

}  // namespace zyl::test::desktop
