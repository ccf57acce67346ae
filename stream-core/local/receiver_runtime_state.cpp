#include "stream-core/local/incoming_stream_request.hpp"

namespace zyl::core {

std::string_view rawValue(ZYLReceiverRuntimeState state) {
  switch (state) {
    case ZYLReceiverRuntimeState::starting: return "starting";
    case ZYLReceiverRuntimeState::ready: return "ready";
    case ZYLReceiverRuntimeState::streaming: return "streaming";
    case ZYLReceiverRuntimeState::error: return "error";
  }
  return "error";
}

std::optional<ZYLReceiverRuntimeState> receiverRuntimeStateFromRawValue(std::string_view rawValue) {
  for (const auto state : {ZYLReceiverRuntimeState::starting, ZYLReceiverRuntimeState::ready,
                           ZYLReceiverRuntimeState::streaming, ZYLReceiverRuntimeState::error})
    if (core::rawValue(state) == rawValue) return state;
  return std::nullopt;
}

}  // namespace zyl::core
