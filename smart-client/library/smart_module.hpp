#pragma once
// One verified and loaded WebRTC peer library. Creating a module reads the
// manifest "ZYLSmart/sdk-manifest.json" from the bundle's resources, checks
// it against this build, verifies libzyl_webrtc.so in the bundle's private
// library folder (digest, signature, ownership) and loads exactly the bytes
// it verified. Nothing is cached: every creation does all of it again, and
// a failed one leaves no library open.
//
// The module owns its table: destroying it unloads the library (the loader
// counts loads, so other modules keep theirs). Whoever calls through api()
// keeps the module alive meanwhile. Any thread; each creation blocks while
// it hashes the library.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>

#include "smart-bridge/interface/zyl_mac_loaders.h"
#include "smart-client/library/smart_manifest.hpp"

namespace zyl::smart {

struct RtcUnload {
  void operator()(zyl_mac_rtc_api* api) const { zyl_mac_rtc_unload(api); }
};
struct SignalingUnload {
  void operator()(zyl_mac_signaling_api* api) const { zyl_mac_signaling_unload(api); }
};
using SignalingTable = std::unique_ptr<zyl_mac_signaling_api, SignalingUnload>;

// Where tests look in: before a manifest's bytes are read, and between a
// library's verification and its load.
struct ZYLSmartModuleSeams {
  ManifestReadObserver beforeManifestRead;
  std::function<void(const std::filesystem::path& library)> afterVerification;
};

class ZYLSmartModule {
 public:
  // Throws ZYLSmartError: "smart_module_unavailable" (no bundle folders, or
  // the loader refused the library), "smart_module_receipt",
  // "smart_module_configuration", "smart_payload_integrity"; the platform's
  // file errors (std::system_error) and the JSON reader's errors unchanged.
  ZYLSmartModule();
  explicit ZYLSmartModule(ZYLSmartModuleSeams seams);
  ZYLSmartModule(const ZYLSmartModule&) = delete;
  ZYLSmartModule& operator=(const ZYLSmartModule&) = delete;

  const zyl_mac_rtc_api* api() const { return api_.get(); }
  // The bundle's private library folder.
  const std::filesystem::path& directory() const { return directory_; }
  // The "ZYLSmart" folder of the bundle's resources.
  const std::filesystem::path& receipts() const { return receipts_; }

  // Verifies and loads the signaling library the same way; the table is the
  // caller's. Throws ZYLSmartError "signaling_receipt",
  // "signaling_configuration", "smart_payload_integrity",
  // "signaling_unavailable", and file and JSON errors unchanged.
  SignalingTable signaling() const;

 private:
  ZYLSmartModuleSeams seams_;
  std::filesystem::path directory_;
  std::filesystem::path receipts_;
  std::unique_ptr<zyl_mac_rtc_api, RtcUnload> api_;
};

}  // namespace zyl::smart
