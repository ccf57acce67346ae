/*
 * Turns each local event into at most one record per axis or button step and passes it to hand(),
 * which looks up the extensions and calls the sink. Keys and absolute positions are translated by
 * DesktopKeyMap, while relative motion and wheel deltas pass through accumulators that keep what
 * was not sent. button() relies on move() both to send the position and to say whether a press is
 * allowed.
 */
#include "stream-player/input/desktop_input_mapper.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace zyl::player {

using platform::Json;

namespace {

constexpr double kPreciseWheelUnits = 10;
constexpr double kNotchWheelUnits = 120;

// Truncated towards zero and held within the limits; finite inputs only.
int limited(double value, int low, int high) {
  // Clamping comes before the cast because converting a double outside the range of int is
  // undefined. Truncation turns -0.7 into 0, so the part left over keeps its sign.
  return static_cast<int>(std::clamp(std::trunc(value), static_cast<double>(low), static_cast<double>(high)));
}

}  // namespace

DesktopInputMapper::DesktopInputMapper(Sink sink) : sink_(std::move(sink)) {
  // Each callable is defaulted separately, so a sink may replace just one; calling an empty
  // std::function would throw.
  if (!sink_.input) sink_.input = [](DesktopExtensions& features, const Json& record) { features.input(record); };
  if (!sink_.release) sink_.release = [](DesktopExtensions& features) { features.release(); };
}

void DesktopInputMapper::hand(const Json& record) {
  // The locked pointer keeps the extensions alive until the sink returns.
  if (auto live = features.lock()) sink_.input(*live, record);
}

void DesktopInputMapper::key(std::uint32_t xKeycode, bool down, bool autoRepeat) {
  if (autoRepeat && !down) return;
  const auto scan = DesktopKeyMap::scan(xKeycode);
  if (!scan) return;
  hand(Json{{"kind", "key"}, {"scan", scan->value}, {"extended", scan->extended}, {"down", down}});
}

bool DesktopInputMapper::move(const Pointer& pointer) {
  if (relative) {
    // Checked before adding, since a NaN in the accumulator would never leave it. True is still
    // returned, because relative motion has no picture to fall outside of.
    if (!std::isfinite(pointer.deltaX) || !std::isfinite(pointer.deltaY)) return true;
    fractionX += pointer.deltaX;
    fractionY += pointer.deltaY;
    const int x = limited(fractionX, kRelativeMinimum, kRelativeMaximum);
    const int y = limited(fractionY, kRelativeMinimum, kRelativeMaximum);
    // True without a record lets button() go on with a press that came with no whole unit of
    // motion.
    if (x == 0 && y == 0) return true;
    // What lies beyond the limit waits for the next event.
    fractionX -= x;
    fractionY -= y;
    hand(Json{{"kind", "relative"}, {"x", x}, {"y", y}});
    return true;
  }
  const auto point = DesktopKeyMap::absolute(pointer.position, pointer.view, source);
  if (!point) return false;
  hand(Json{{"kind", "absolute"}, {"x", point->x}, {"y", point->y}});
  return true;
}

void DesktopInputMapper::button(int number, bool down, const Pointer& pointer) {
  if (number < 0 || number >= kButtons) return;
  if (down && !move(pointer)) return;
  hand(Json{{"kind", "button"}, {"button", number}, {"down", down}});
}

void DesktopInputMapper::wheel(double horizontal, double vertical, bool precise) {
  if (!std::isfinite(horizontal) || !std::isfinite(vertical)) return;
  const double k = precise ? kPreciseWheelUnits : kNotchWheelUnits;
  wheelX += horizontal * k;
  wheelY += vertical * k;
  // Vertical goes first. 150 notches make 18000: 12000 is sent now and 6000 waits for the next
  // call, even one with zero deltas.
  for (auto [accumulator, isHorizontal] : {std::pair{&wheelY, false}, std::pair{&wheelX, true}}) {
    const int delta = limited(*accumulator, -kWheelLimit, kWheelLimit);
    if (delta == 0) continue;
    hand(Json{{"kind", "wheel"}, {"delta", delta}, {"horizontal", isHorizontal}});
    *accumulator -= delta;
  }
}

void DesktopInputMapper::release() {
  if (auto live = features.lock()) sink_.release(*live);
}

}  // namespace zyl::player
