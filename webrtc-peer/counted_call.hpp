#pragma once
// The stack's call with every video send stream it creates wrapped: when
// the stack asks a stream for its statistics while it gathers a report, the
// frame counters of the answer go into `table` under the stream's SSRCs.
// The call's transport is attached to `backlog` while the call lives.
// Everything else passes through unchanged, on the threads the stack uses.
#include <memory>

#include "api/call/call_factory_interface.h"
#include "webrtc-peer/frame_counters.hpp"
#include "webrtc-peer/pacer_backlog.hpp"

namespace zyl::internet::webrtc {

std::unique_ptr<::webrtc::CallFactoryInterface> counting_call_factory(std::shared_ptr<FrameCounterTable> table,
                                                                      std::shared_ptr<PacerBacklog> backlog);

}  // namespace zyl::internet::webrtc
