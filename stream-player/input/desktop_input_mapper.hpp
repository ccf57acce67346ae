#pragma once
// Local keyboard, pointer and wheel events of one session view turned into
// input records for the session's desktop extensions, which decide whether
// they reach the host (capture, grants, batching). It keeps only what is
// too small to send yet: motion and wheel remainders. One per view; main
// queue only.
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/json.hpp"
#include "stream-player/extensions/desktop_extensions.hpp"
#include "stream-player/input/desktop_key_map.hpp"

namespace zyl::player {

class DesktopInputMapper {
 public:
  // Where records and releases go; by default the extensions' own input()
  // and release().
  struct Sink {
    std::function<void(DesktopExtensions&, const platform::Json&)> input;
    std::function<void(DesktopExtensions&)> release;
  };

  // One pointer event: its position in the view (absolute mode) and its
  // motion since the previous one (relative mode).
  struct Pointer {
    DesktopKeyMap::Point position;
    DesktopKeyMap::Size view;
    double deltaX = 0;
    double deltaY = 0;
  };

  static constexpr int kRelativeMinimum = -32768;
  static constexpr int kRelativeMaximum = 32767;
  static constexpr int kWheelLimit = 12000;
  static constexpr int kButtons = 5;

  explicit DesktopInputMapper(Sink sink = {});

  // Held weakly: once the session's extensions are gone every event is
  // dropped, the remainders still kept up to date.
  std::weak_ptr<DesktopExtensions> features;
  DesktopKeyMap::Size source;
  bool relative = false;
  double fractionX = 0;
  double fractionY = 0;
  double wheelX = 0;
  double wheelY = 0;

  // A key by its X keycode. Auto-repeated presses are sent, auto-repeated
  // releases are not: a held key gives n presses and one release.
  void key(std::uint32_t xKeycode, bool down, bool autoRepeat);
  // The motion step; false when the pointer may not be used (absolute mode,
  // outside the picture).
  bool move(const Pointer& pointer);
  // Buttons 0 left, 1 right, 2..4 further ones. A press moves first and is
  // dropped outside the picture; a release is always sent.
  void button(int number, bool down, const Pointer& pointer);
  // Wheel deltas, precise (pixels) or in notches; signs as delivered.
  void wheel(double horizontal, double vertical, bool precise);
  // Gives up the capture.
  void release();

 private:
  void hand(const platform::Json& record);

  Sink sink_;
};

}  // namespace zyl::player
