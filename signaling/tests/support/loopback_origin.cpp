#include "signaling/impl/fixed_origin.hpp"

namespace zyl::internet::signaling {

std::string_view signaling_origin_of_build() { return "https://localhost:47443"; }

}  // namespace zyl::internet::signaling
