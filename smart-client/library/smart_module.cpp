#include "smart-client/library/smart_module.hpp"

#include <string>

#include "platform/bundle.hpp"
#include "platform/unique_fd.hpp"
#include "smart-client/bridge/smart_error.hpp"
#include "smart-client/library/impl/descriptor_path.hpp"
#include "smart-client/library/library_build.hpp"
#include "smart-client/library/smart_library_integrity.hpp"

namespace zyl::smart {
namespace {

[[noreturn]] void refuse(const std::string& word) { throw ZYLSmartError(word, false, 0); }

// Any failure of the check, whatever its kind, is the one integrity word.
platform::UniqueFd verifyLibrary(const std::filesystem::path& library, const platform::Json& receipt) {
  try {
    return ZYLSmartLibraryIntegrity::verifiedDescriptor(library, manifestDigest(receipt));
  } catch (...) {
    refuse("smart_payload_integrity");
  }
}

}  // namespace

ZYLSmartModule::ZYLSmartModule() : ZYLSmartModule(ZYLSmartModuleSeams{}) {}

ZYLSmartModule::ZYLSmartModule(ZYLSmartModuleSeams seams) : seams_(std::move(seams)) {
  const auto frameworks = platform::Bundle::privateFrameworksDir();
  if (!frameworks) refuse("smart_module_unavailable");
  const auto resources = platform::Bundle::resourcesDir();
  if (!resources) refuse("smart_module_unavailable");
  directory_ = *frameworks;
  receipts_ = *resources / library_build::kReceiptsFolder;

  const auto manifest =
      readManifest(receipts_ / library_build::kWebrtcManifest, "smart_module_receipt", seams_.beforeManifestRead);
  checkWebrtcManifest(manifest);
  const auto library = directory_ / library_build::kWebrtcLibrary;
  const auto verified = verifyLibrary(library, manifest);
  if (seams_.afterVerification) seams_.afterVerification(library);
  // The loader opens the verified descriptor's file, not whatever the path
  // names by now.
  const impl::DescriptorPath loadPath(verified);
  if (!loadPath.path().empty()) api_.reset(zyl_mac_rtc_load(loadPath.path().c_str()));
  if (!api_) refuse("smart_module_unavailable");
}

SignalingTable ZYLSmartModule::signaling() const {
  const auto manifest =
      readManifest(receipts_ / library_build::kSignalingManifest, "signaling_receipt", seams_.beforeManifestRead);
  checkSignalingManifest(manifest);
  const auto library = directory_ / library_build::kSignalingLibrary;
  const auto verified = verifyLibrary(library, manifest);
  if (seams_.afterVerification) seams_.afterVerification(library);
  const impl::DescriptorPath loadPath(verified);
  SignalingTable table;
  if (!loadPath.path().empty()) table.reset(zyl_mac_signaling_load(loadPath.path().c_str()));
  if (!table) refuse("signaling_unavailable");
  return table;
}

}  // namespace zyl::smart
