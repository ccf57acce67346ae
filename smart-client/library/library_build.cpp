#include "smart-client/library/library_build.hpp"

#include "smart-client/library/generated/library_build_values.hpp"

namespace zyl::smart::library_build {

std::string_view webrtcRevision() { return generated::kWebrtcRevision; }

}  // namespace zyl::smart::library_build
