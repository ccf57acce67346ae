#pragma once
// The reading of one control line, apart from the channel it comes over, so
// that its deadlines and read sizes can be driven step by step.
#include <cstdint>
#include <functional>

#include "platform/clock.hpp"
#include "platform/json.hpp"
#include "platform/keychain.hpp"

namespace zyl::smart::impl {

// One read of at most `maximumBytes` (at least one byte back, or a throw)
// that waits until `deadline` on the monotonic clock.
using Receive = std::function<platform::Bytes(std::int64_t maximumBytes, platform::Nanoseconds deadline)>;

// ZYLSmartControl::line over `receive`.
platform::Json readLine(const Receive& receive, std::int64_t maximum);

}  // namespace zyl::smart::impl
