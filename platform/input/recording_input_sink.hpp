#pragma once
// An InputSink for tests that records every posted event in order. The
// cursor follows posted pointer events, as the system's would; trust,
// console state, the cursor and failures are the test's to set.
// Thread-safe.
#include <mutex>
#include <vector>

#include "platform/input/input_sink.hpp"

namespace zyl::platform {

struct RecordedInput {
  enum class Kind { key, text, mouse, scrollPixels, scrollLines };
  Kind kind = Kind::key;
  std::uint16_t keyCode = 0;
  bool down = false;
  std::string text;
  MouseEventType mouse = MouseEventType::moved;
  InputPoint point;
  int button = 0;
  std::int32_t vertical = 0;
  std::int32_t horizontal = 0;

  static RecordedInput key(std::uint16_t code, bool down);
  static RecordedInput typed(std::string text);
  static RecordedInput pointer(MouseEventType type, InputPoint point, int button = 0);
  static RecordedInput pixels(std::int32_t vertical);
  static RecordedInput lines(std::int32_t vertical, std::int32_t horizontal);

  friend bool operator==(const RecordedInput&, const RecordedInput&) = default;
};

class RecordingInputSink final : public InputSink {
 public:
  bool trusted() override;
  bool consoleAvailable() override;
  std::optional<InputPoint> cursorPosition() override;
  bool postKey(std::uint16_t keyCode, bool down) override;
  bool postText(std::string_view text) override;
  bool postMouse(MouseEventType type, InputPoint point, int button) override;
  bool postScrollPixels(std::int32_t vertical) override;
  bool postScrollLines(std::int32_t vertical, std::int32_t horizontal) override;

  void setTrusted(bool trusted);
  void setConsoleAvailable(bool available);
  // Nothing: the cursor cannot be read.
  void setCursor(std::optional<InputPoint> cursor);
  // Every post fails (and records nothing) while set.
  void failPosting(bool fail);

  std::vector<RecordedInput> events() const;
  // The events so far, and forgets them.
  std::vector<RecordedInput> take();

 private:
  bool record(RecordedInput event);

  mutable std::mutex lock_;
  bool trusted_ = true;
  bool console_ = true;
  bool fail_ = false;
  std::optional<InputPoint> cursor_ = InputPoint{100, 100};
  std::vector<RecordedInput> events_;
};

}  // namespace zyl::platform
