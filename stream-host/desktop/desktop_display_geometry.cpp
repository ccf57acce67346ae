/*
 * Reads a display from the display service into whole numbers, refusing what is out of range, and
 * turns the result into the forms others compare or store. current() does the reading; snapshot()
 * embeds generation(), a digest over the same seven values, so a change in one of them shows as a
 * different generation. The JSON pair stores and reloads those values without the digest. The
 * refresh rate stays outside the geometry and is read separately by refreshRate(), whose answer
 * nativeFPSLimit() can take as it is.
 */
#include "stream-host/desktop/desktop_display_geometry.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "smart-client/desktop/desktop_wire.hpp"
#include "stream-host/desktop/impl/lower_hex.hpp"

namespace zyl::host {
namespace {

using smart::DesktopWire::Failure;

constexpr double kMaximumPixels = 16'384;
// Positions beyond this are no screen any X server or compositor lays out;
// it keeps every truncation within the integer's range.
constexpr double kMaximumCoordinate = 1e12;

// The range test comes before the cast because converting an out-of-range double to an integer is
// undefined in C++. -1920.7 becomes -1920 and -0.5 becomes 0.
std::int64_t truncated(double value) {
  if (!std::isfinite(value) || std::fabs(value) > kMaximumCoordinate) throw Failure::unsupported();
  return static_cast<std::int64_t>(std::trunc(value));
}

// 3840 pixels over 600 mm give 162.56, so 163; 1920 over 1600 mm give 30, raised to 48. A physical
// width of zero or less yields 96.
std::int64_t dotsPerInch(double pixels, double millimetres) {
  if (!std::isfinite(millimetres)) throw Failure::unsupported();
  if (millimetres <= 0) return 96;
  const double dpi = std::round(pixels * 25.4 / millimetres);  // halves away from zero
  if (!std::isfinite(dpi)) throw Failure::unsupported();
  return static_cast<std::int64_t>(std::clamp(dpi, 48.0, 768.0));
}

std::int64_t integerMember(const platform::Json& json, const char* key) {
  const auto found = json.find(key);
  if (found == json.end() || !found->is_number_integer()) throw Failure::invalid();
  // Values held as unsigned can exceed the signed range, and a plain conversion would turn 2^63
  // into a negative number.
  if (found->is_number_unsigned()) {
    const auto value = found->get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) throw Failure::invalid();
    return static_cast<std::int64_t>(value);
  }
  return found->get<std::int64_t>();
}

}  // namespace

DesktopDisplayGeometry DesktopDisplayGeometry::current(std::uint32_t display, platform::DisplayService& displays) {
  const auto description = displays.display(display);
  if (!description || !description->active) throw Failure::unsupported();
  const double wide = description->pixelsWide;
  const double high = description->pixelsHigh;
  if (wide == 0 || high == 0 || wide > kMaximumPixels || high > kMaximumPixels) throw Failure::unsupported();
  DesktopDisplayGeometry geometry;
  geometry.display = display;
  geometry.x = truncated(description->bounds.x);
  geometry.y = truncated(description->bounds.y);
  geometry.width = static_cast<std::int64_t>(wide);
  geometry.height = static_cast<std::int64_t>(high);
  geometry.dpi = dotsPerInch(wide, description->widthMillimetres);
  geometry.rotation = truncated(description->rotation);
  return geometry;
}

DesktopDisplayGeometry DesktopDisplayGeometry::current(std::uint32_t display) {
  return current(display, *platform::systemDisplayService());
}

platform::Json DesktopDisplayGeometry::snapshot() const {
  return platform::Json{{"id", "default"},     {"generation", generation()},
                        {"name", "Display " + std::to_string(display)},
                        {"x", x},              {"y", y},
                        {"width", width},      {"height", height},
                        {"dpi", dpi},          {"rotation", rotation}};
}

std::string DesktopDisplayGeometry::generation() const {
  std::string text = std::to_string(display);
  // Display 1 at the origin, 1920 by 1080 at 96 dpi and unrotated, hashes "1:0:0:1920:1080:96:0".
  // The colons keep 1,23 apart from 12,3, and reordering the list would change the generations.
  for (const auto value : {x, y, width, height, dpi, rotation}) text += ":" + std::to_string(value);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
  return impl::lowerHex(std::span<const std::uint8_t>(digest, 16));
}

std::int64_t DesktopDisplayGeometry::nativeFPSLimit(double refresh) {
  if (!std::isfinite(refresh) || refresh <= 60) return 60;
  return static_cast<std::int64_t>(std::floor(std::min(refresh, 120.0)));
}

double DesktopDisplayGeometry::refreshRate(std::uint32_t display, platform::DisplayService& displays) {
  const auto description = displays.display(display);
  if (!description || !description->mode) return 0;
  return description->mode->refreshRate;
}

void to_json(platform::Json& json, const DesktopDisplayGeometry& geometry) {
  json = platform::Json{{"display", geometry.display}, {"x", geometry.x},     {"y", geometry.y},
                        {"width", geometry.width},     {"height", geometry.height},
                        {"dpi", geometry.dpi},         {"rotation", geometry.rotation}};
}

void from_json(const platform::Json& json, DesktopDisplayGeometry& geometry) {
  if (!json.is_object()) throw Failure::invalid();
  const auto display = integerMember(json, "display");
  // Tested while still 64 bits wide, as narrowing first would turn 4294967296 into display 0.
  if (display < 0 || display > std::numeric_limits<std::uint32_t>::max()) throw Failure::invalid();
  geometry.display = static_cast<std::uint32_t>(display);
  geometry.x = integerMember(json, "x");
  geometry.y = integerMember(json, "y");
  geometry.width = integerMember(json, "width");
  geometry.height = integerMember(json, "height");
  geometry.dpi = integerMember(json, "dpi");
  geometry.rotation = integerMember(json, "rotation");
}

}  // namespace zyl::host
