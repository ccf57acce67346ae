#include "stream-host/profile/remote_input_event.hpp"

#include "stream-core/protocol/feedback.hpp"
#include "stream-host/profile/feedback_records.hpp"

namespace zyl::host {

bool RemoteInputEvent::isControllerKind(std::uint8_t kind) {
  switch (kind) {
    case controllerButton:
    case controllerAxis:
    case controllerReset:
    case controllerType:
    case controllerTouch:
    case controllerMotion: return true;
    default: return false;
  }
}

std::optional<RemoteInputEvent> RemoteInputEvent::parse(core::ByteView bytes) {
  const auto body = core::ZYLInputFields::read(bytes);
  if (!body) return std::nullopt;
  const auto header = ZYLFeedbackHeader::parse(bytes);
  if (!header || header->type != static_cast<std::uint8_t>(core::ZYLFeedbackType::input)) return std::nullopt;
  if (body->kind == 0) return std::nullopt;
  const bool playerValid = isControllerKind(body->kind) ? header->playerID >= 1 : header->playerID == 0;
  if (!playerValid) return std::nullopt;
  return RemoteInputEvent{header->playerID, body->kind,     body->action,   body->code,
                          body->valueX,     body->valueY,   body->sequence, body->timestampMicros};
}

}  // namespace zyl::host
