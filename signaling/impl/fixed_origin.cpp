/*
 * Returns the build's signaling origin constant as a string the caller owns.
 */
#include "signaling/impl/fixed_origin.hpp"

#include "smart-bridge/contract/origins.hpp"

namespace zyl::internet::signaling {

std::string signaling_origin_of_build() { return std::string(signaling_origin); }

}  // namespace zyl::internet::signaling
