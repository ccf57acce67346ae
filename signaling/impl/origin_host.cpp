#include "signaling/impl/fixed_origin.hpp"

namespace zyl::internet::signaling {

std::string_view host_of_origin(std::string_view origin) {
  constexpr std::string_view scheme = "https://";
  if (origin.starts_with(scheme)) origin.remove_prefix(scheme.size());
  // Without a port, find gives npos and substr keeps the whole rest.
  return origin.substr(0, origin.find(':'));
}

}  // namespace zyl::internet::signaling
