#pragma once
// A start step for the outgoing request's controller that a test answers by
// hand: each call is kept with its fence, inputs and completion.
#include <memory>
#include <utility>
#include <vector>

#include "stream-player/window/rules/streaming_request_outgoing.hpp"

namespace zyl::player {

struct ScriptedRequestStart {
  struct Call {
    std::shared_ptr<smart::ZYLSmartFence> fence;
    int inputs;
    StreamingRequestOutgoing::Completion completion;
  };
  std::vector<Call> calls;
  // Valid while this object lives.
  StreamingRequestOutgoing::Start step() {
    return [this](std::shared_ptr<smart::ZYLSmartFence> fence, int inputs, StreamingRequestOutgoing::Completion done) {
      calls.push_back({std::move(fence), inputs, std::move(done)});
    };
  }
};

}  // namespace zyl::player
