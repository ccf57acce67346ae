#pragma once
// The protocol service dispatcher behind zyl_mac_protocol: one request object
// names its operation in "op"; the operation's answer is a JSON value. Holds
// no state; every table it reads is constant, so any number of threads may
// dispatch at once.
#include <span>
#include <string_view>

#include "platform/json.hpp"

namespace zyl::protocol {

// One operation: reads the members it needs from the request object and
// answers, or throws. Failures other than zyl::internet::Error reach the
// caller as "invalid_contract".
using Operation = platform::Json (*)(const platform::Json& request);

struct OperationEntry {
  std::string_view op;
  Operation run;
};

// Every operation, in the order "op" is compared with them.
std::span<const OperationEntry> operations();

// Parses `text` (internet::parsed: null or oversized is the empty-code error,
// malformed text the reader's error), requires an object with "op"
// (std::invalid_argument otherwise) and runs the matching operation; an "op"
// that names none, a non-string included, is the empty-code error.
platform::Json dispatch(const char* text);

}  // namespace zyl::protocol
