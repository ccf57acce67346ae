#include "platform/input/recording_input_sink.hpp"

#include <utility>

namespace zyl::platform {

RecordedInput RecordedInput::key(std::uint16_t code, bool down) {
  RecordedInput event;
  event.kind = Kind::key;
  event.keyCode = code;
  event.down = down;
  return event;
}

RecordedInput RecordedInput::typed(std::string text) {
  RecordedInput event;
  event.kind = Kind::text;
  event.text = std::move(text);
  return event;
}

RecordedInput RecordedInput::pointer(MouseEventType type, InputPoint point, int button) {
  RecordedInput event;
  event.kind = Kind::mouse;
  event.mouse = type;
  event.point = point;
  event.button = button;
  return event;
}

RecordedInput RecordedInput::pixels(std::int32_t vertical) {
  RecordedInput event;
  event.kind = Kind::scrollPixels;
  event.vertical = vertical;
  return event;
}

RecordedInput RecordedInput::lines(std::int32_t vertical, std::int32_t horizontal) {
  RecordedInput event;
  event.kind = Kind::scrollLines;
  event.vertical = vertical;
  event.horizontal = horizontal;
  return event;
}

bool RecordingInputSink::trusted() {
  std::lock_guard guard(lock_);
  return trusted_;
}

bool RecordingInputSink::consoleAvailable() {
  std::lock_guard guard(lock_);
  return console_;
}

std::optional<InputPoint> RecordingInputSink::cursorPosition() {
  std::lock_guard guard(lock_);
  return cursor_;
}

bool RecordingInputSink::postKey(std::uint16_t keyCode, bool down) { return record(RecordedInput::key(keyCode, down)); }

bool RecordingInputSink::postText(std::string_view text) { return record(RecordedInput::typed(std::string(text))); }

bool RecordingInputSink::postMouse(MouseEventType type, InputPoint point, int button) {
  return record(RecordedInput::pointer(type, point, button));
}

bool RecordingInputSink::postScrollPixels(std::int32_t vertical) { return record(RecordedInput::pixels(vertical)); }

bool RecordingInputSink::postScrollLines(std::int32_t vertical, std::int32_t horizontal) {
  return record(RecordedInput::lines(vertical, horizontal));
}

void RecordingInputSink::setTrusted(bool trusted) {
  std::lock_guard guard(lock_);
  trusted_ = trusted;
}

void RecordingInputSink::setConsoleAvailable(bool available) {
  std::lock_guard guard(lock_);
  console_ = available;
}

void RecordingInputSink::setCursor(std::optional<InputPoint> cursor) {
  std::lock_guard guard(lock_);
  cursor_ = cursor;
}

void RecordingInputSink::failPosting(bool fail) {
  std::lock_guard guard(lock_);
  fail_ = fail;
}

std::vector<RecordedInput> RecordingInputSink::events() const {
  std::lock_guard guard(lock_);
  return events_;
}

std::vector<RecordedInput> RecordingInputSink::take() {
  std::lock_guard guard(lock_);
  return std::exchange(events_, {});
}

bool RecordingInputSink::record(RecordedInput event) {
  std::lock_guard guard(lock_);
  if (fail_) return false;
  if (event.kind == RecordedInput::Kind::mouse && cursor_) cursor_ = event.point;
  events_.push_back(std::move(event));
  return true;
}

}  // namespace zyl::platform
