#include "stream-player/window/rules/streaming_request_presentation.hpp"

#include <string_view>

#include "stream-host/catalog/host_role_text.hpp"

namespace zyl::player {
namespace {

std::string lookedUp(std::string_view text) { return host::ZYLHostRoleText::localizedCopy(text); }

bool incoming(StreamingRequestDirection direction) {
  return direction == StreamingRequestDirection::incomingHost || direction == StreamingRequestDirection::incomingPlayer;
}

// The first matching row wins.
void chooseDismiss(const StreamingRequestFields& fields, StreamingRequestPresentation& shown) {
  shown.dismissStyle = DismissStyle::manager;
  if (fields.waiting) {
    shown.dismiss = {lookedUp("Cancel request"), true};
  } else if (incoming(fields.direction) && fields.message.empty()) {
    shown.dismiss = {lookedUp("Decline"), true};
    shown.dismissStyle = DismissStyle::decline;
  } else if (!fields.message.empty()) {
    shown.dismiss = {lookedUp("Tutup"), true};
  } else {
    shown.dismiss = {lookedUp("Batal"), true};
  }
}

void choosePrimary(const StreamingRequestFields& fields, StreamingRequestPresentation& shown) {
  if (fields.waiting || fields.direction == StreamingRequestDirection::local || !fields.message.empty()) return;
  shown.primary = StreamingRequestButton{lookedUp(incoming(fields.direction) ? "Accept" : "Send request"), !fields.busy};
}

}  // namespace

StreamingRequestPresentation StreamingRequestPresentation::of(const StreamingRequestFields& fields) {
  StreamingRequestPresentation shown;
  shown.title = lookedUp(streamingRequestTitle(fields.direction));
  shown.subtitle = lookedUp(streamingRequestSubtitle(fields.direction));
  shown.peerKind = std::string(streamingRequestPeerKind(fields.direction));
  shown.showsInputs = fields.direction != StreamingRequestDirection::local;
  shown.inputsHeading = lookedUp("Layar & audio");
  shown.inputsNote = lookedUp("Host permission and actual availability determine which inputs can be used.");
  shown.detailsTitle = lookedUp("Detail dan kemampuan");
  shown.waitingFor = lookedUp("Waiting for");
  const bool locked = fields.direction == StreamingRequestDirection::incomingHost || fields.waiting || fields.busy;
  const std::pair<int, const char*> bits[] = {{kInputMouse, "Mouse"}, {kInputKeyboard, "Keyboard"},
                                              {kInputGamepad, "Gamepad"}};
  for (std::size_t index = 0; index < shown.checkboxes.size(); ++index) {
    const auto [bit, label] = bits[index];
    shown.checkboxes[index] = {bit, label, (fields.inputs & bit) != 0,
                               !locked && (fields.availableInputs & bit) != 0};
  }
  chooseDismiss(fields, shown);
  choosePrimary(fields, shown);
  return shown;
}

int toggledInputs(int inputs, int bit, bool on) { return on ? (inputs | bit) : (inputs & ~bit); }

}  // namespace zyl::player
