#include "smart-client/library/smart_session_probes.hpp"

#include "smart-client/library/smart_module.hpp"

namespace zyl::smart::session_probes {
namespace {

std::uint16_t maskOf(const ZYLSmartModule& module) {
  const auto* api = module.api();
  if (api == nullptr || api->codec_mask == nullptr) return 0;
  return static_cast<std::uint16_t>(api->codec_mask());
}

}  // namespace

bool available() {
  try {
    const ZYLSmartModule module;
    return true;
  } catch (...) {
    return false;
  }
}

bool internetAvailable() {
  try {
    const ZYLSmartModule module;
    return module.signaling() != nullptr;
  } catch (...) {
    return false;
  }
}

std::uint16_t codecMask() {
  try {
    const ZYLSmartModule module;
    return maskOf(module);
  } catch (...) {
    return 0;
  }
}

std::uint16_t verifiedInternetCodecMask() {
  const ZYLSmartModule module;
  // Only proves the signaling library loads; released at once.
  module.signaling();
  return maskOf(module);
}

}  // namespace zyl::smart::session_probes
