#pragma once
// The display a desktop session streams, as a small value: which display,
// where it lies in the global pixel space, its size, density and rotation.
// Offered to players as a source object, summarised by a generation text
// they echo back, recorded in the session's lease and compared again while
// the session runs. Plain value; the reads may run on any thread.
#include <cstdint>
#include <string>

#include "platform/display/display_service.hpp"
#include "platform/json.hpp"

namespace zyl::host {

struct DesktopDisplayGeometry {
  std::uint32_t display = 0;
  std::int64_t x = 0;         // left edge, truncated toward zero
  std::int64_t y = 0;         // top edge, truncated toward zero
  std::int64_t width = 0;     // pixels, 1..16,384
  std::int64_t height = 0;    // pixels, 1..16,384
  std::int64_t dpi = 0;       // 48..768
  std::int64_t rotation = 0;  // degrees, truncated toward zero

  // The live geometry of a display. An inactive or unknown display, a pixel
  // size of 0 or above 16,384, or a value that is not finite is
  // DesktopWire::Failure::unsupported().
  static DesktopDisplayGeometry current(std::uint32_t display, platform::DisplayService& displays);
  static DesktopDisplayGeometry current(std::uint32_t display);

  // The nine-member source object: "id" "default", "generation", "name"
  // "Display <id>" and the six numbers.
  platform::Json snapshot() const;
  // The first 16 bytes of SHA-256("id:x:y:w:h:dpi:rot") in lower-case hex.
  std::string generation() const;

  // The highest frame rate native desktop media may use on a display of
  // that refresh rate: 60 at or below 60 Hz (and for 0 or NaN), else the
  // rate rounded down, at most 120.
  static std::int64_t nativeFPSLimit(double refresh);
  // The refresh rate of the display's current mode; 0 when there is none.
  static double refreshRate(std::uint32_t display, platform::DisplayService& displays);

  friend bool operator==(const DesktopDisplayGeometry&, const DesktopDisplayGeometry&) = default;
};

// {"display", "dpi", "height", "rotation", "width", "x", "y"}, all integers.
void to_json(platform::Json& json, const DesktopDisplayGeometry& geometry);
// Every member required and integral (display within 32 bits); otherwise
// DesktopWire::Failure::invalid(). Other members are ignored.
void from_json(const platform::Json& json, DesktopDisplayGeometry& geometry);

}  // namespace zyl::host
