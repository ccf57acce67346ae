#pragma once
// What a streaming request view shows for its fields: every text (looked up
// through the host's text catalog where the view asks for it), the input
// checkboxes, the dismiss button and the primary button. A pure function of
// the fields, so the view keeps no state of its own.
#include <array>
#include <optional>
#include <string>

#include "stream-player/window/rules/streaming_request_direction.hpp"

namespace zyl::player {

// Input mask bits: 1 mouse, 2 keyboard, 4 game controller.
inline constexpr int kInputMouse = 1;
inline constexpr int kInputKeyboard = 2;
inline constexpr int kInputGamepad = 4;

struct StreamingRequestFields {
  StreamingRequestDirection direction = StreamingRequestDirection::player;
  bool waiting = false;  // a request is in flight
  bool busy = false;     // a decision is being carried out
  std::string message;   // failure text; empty: none
  int availableInputs = 0;
  int inputs = 0;
};

struct StreamingRequestCheckbox {
  int bit = 0;
  std::string label;  // shown as it stands
  bool on = false;
  bool enabled = false;
  friend bool operator==(const StreamingRequestCheckbox&, const StreamingRequestCheckbox&) = default;
};

enum class DismissStyle { manager, decline };

struct StreamingRequestButton {
  std::string label;  // looked up
  bool enabled = true;
  friend bool operator==(const StreamingRequestButton&, const StreamingRequestButton&) = default;
};

struct StreamingRequestPresentation {
  std::string title;
  std::string subtitle;
  std::string peerKind;
  bool showsInputs = false;
  std::string inputsHeading;
  std::array<StreamingRequestCheckbox, 3> checkboxes;  // mouse, keyboard, game controller
  std::string inputsNote;
  std::string detailsTitle;
  std::string waitingFor;  // "Waiting for" looked up; the view adds the device
  StreamingRequestButton dismiss;
  DismissStyle dismissStyle = DismissStyle::manager;
  std::optional<StreamingRequestButton> primary;

  static StreamingRequestPresentation of(const StreamingRequestFields& fields);
};

// The mask after a checkbox of `bit` is turned on or off; other bits stay.
int toggledInputs(int inputs, int bit, bool on);

}  // namespace zyl::player
