#pragma once
// What the machine's audio system can capture. PulseAudio records any one
// output device through its monitor source, so the host taps the chosen
// output itself rather than the whole system mix.
namespace zyl::platform {

inline constexpr bool kEndpointCaptureAvailable = true;

}  // namespace zyl::platform
