#include "stream-player/window/rules/streaming_request_direction.hpp"

namespace zyl::player {
namespace {

constexpr std::string_view kAskScreen = "Request screen and audio from this Host.";
constexpr std::string_view kOfferStream = "Wants to start streaming to this device.";

}  // namespace

std::string_view streamingRequestTitle(StreamingRequestDirection direction) {
  return direction == StreamingRequestDirection::local ? "Connecting to Host" : "Streaming request";
}

std::string_view streamingRequestSubtitle(StreamingRequestDirection direction) {
  switch (direction) {
    case StreamingRequestDirection::host:
    case StreamingRequestDirection::incomingHost:
      return kOfferStream;
    case StreamingRequestDirection::local:
    case StreamingRequestDirection::player:
    case StreamingRequestDirection::incomingPlayer:
      break;
  }
  return kAskScreen;
}

std::string_view streamingRequestPeerKind(StreamingRequestDirection direction) {
  switch (direction) {
    case StreamingRequestDirection::host:
    case StreamingRequestDirection::incomingPlayer:
      return "Player";
    case StreamingRequestDirection::local:
    case StreamingRequestDirection::player:
    case StreamingRequestDirection::incomingHost:
      break;
  }
  return "Host";
}

}  // namespace zyl::player
