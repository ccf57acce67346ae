#include "smart-client/library/library_build.hpp"

#include "smart-client/library/generated/library_build_values.hpp"

namespace zyl::smart::library_build {

std::string_view webrtcRevision() { return generated::kWebrtcRevision; }

std::string_view signingPublicKeyDer() {
  return {reinterpret_cast<const char*>(generated::kSigningPublicKey), sizeof generated::kSigningPublicKey};
}

}  // namespace zyl::smart::library_build
