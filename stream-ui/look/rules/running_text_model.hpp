#pragma once
// What a one-line running text does over time, free of any toolkit: each
// run (keyed on the text, its measured width, the strip's width and whether
// it may move) puts the text back at 0 and clears the caller's `completed`
// flag; a text wider than the strip that may move then stands for 4 s,
// slides left at 30 points a second until its end meets the strip's right
// edge, stays there and sets `completed`; any other text sets it at once.
// A run that is cancelled (a new key, hidden, destroyed) writes nothing
// more. Main thread only; the waits are on the platform clock.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/clock.hpp"
#include "stream-ui/look/rules/keyed_task.hpp"

namespace zyl::ui {

inline constexpr platform::Nanoseconds kRunningTextPause = std::chrono::seconds(4);
inline constexpr double kRunningTextSpeed = 30;  // points per second

struct ZYLRunningTextInput {
  std::string text;
  double textWidth = 0;   // the text's natural width, measured with its font
  double stripWidth = 0;  // W
  bool active = true;     // false when motion is reduced

  friend bool operator==(const ZYLRunningTextInput&, const ZYLRunningTextInput&) = default;
};

// The run's key: text, width, W and active joined with "-". The three parts
// after the text are numbers and a flag, so no two inputs share a key.
std::string runningTextKey(const ZYLRunningTextInput& input);

class ZYLRunningTextModel {
 public:
  // `completed` belongs to the caller and must outlive the model; the model
  // only writes it. `changed` runs after every write of the offset or the
  // flag, so a view can redraw.
  ZYLRunningTextModel(bool& completed, std::function<void()> changed = nullptr);
  ZYLRunningTextModel(const ZYLRunningTextModel&) = delete;
  ZYLRunningTextModel& operator=(const ZYLRunningTextModel&) = delete;

  // The view is on screen with `input`: a run starts unless one runs for it.
  void shown(const ZYLRunningTextInput& input);
  // The input the view has now; a new key restarts the run while shown.
  void update(const ZYLRunningTextInput& input);
  void hidden();

  const ZYLRunningTextInput& input() const { return state_->input; }
  // Where the shift ends up: 0, or minus the overflow once the slide began.
  double offset() const { return state_->offset; }
  // The shift painted at `now` on the platform clock.
  double offsetAt(platform::Nanoseconds now) const;
  // Whether the text is moving at `now` (a view then redraws on its ticks).
  bool slidingAt(platform::Nanoseconds now) const;

 private:
  struct Slide {
    platform::Nanoseconds start{};
    platform::Nanoseconds duration{};
  };
  struct State {
    bool* completed;
    std::function<void()> changed;
    ZYLRunningTextInput input;
    double offset = 0;
    std::optional<Slide> slide;
    void notify() const {
      if (changed) changed();
    }
  };
  static platform::MainTask<> run(std::weak_ptr<State> weak);

  std::shared_ptr<State> state_;
  ZYLKeyedTask<std::string> task_;
};

}  // namespace zyl::ui
