#pragma once
// Whether smart sessions can be offered at all, and with which codecs. Each
// call creates a module (and, for the internet, loads the signaling
// library), so every answer repeats the whole verification. Any thread.
#include <cstdint>

namespace zyl::smart::session_probes {

// A module can be created. Never throws.
bool available();
// A module can be created and its signaling library loaded. Never throws.
bool internetAvailable();
// The WebRTC library's RTP codec mask taken as 16 bits; 0 when no module
// can be created. Never throws.
std::uint16_t codecMask();
// The same mask, only once both libraries were verified and loaded; 0 when
// the library gives no mask. Throws every failure of module creation and of
// the signaling load.
std::uint16_t verifiedInternetCodecMask();

}  // namespace zyl::smart::session_probes
