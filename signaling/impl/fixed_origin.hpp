#pragma once
// The signaling server this build talks to. The product's library takes the
// configured origin; the tests link a loopback one in its place.
#include <string>
#include <string_view>

namespace zyl::internet::signaling {

// "https://" + host, with an optional ":port".
std::string signaling_origin_of_build();

// The origin's host: without the scheme and the port.
std::string_view host_of_origin(std::string_view origin);

}  // namespace zyl::internet::signaling
