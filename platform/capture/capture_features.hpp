#pragma once
// What the machine's screen sources can deliver. The X11 and synthetic
// sources deliver 8-bit pictures, so high-dynamic-range capture is off.
namespace zyl::platform {

inline constexpr bool kHDRCaptureAvailable = false;

}  // namespace zyl::platform
