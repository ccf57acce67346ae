// A session library manifest through the reader and both checks, or a
// library file through the ELF shape walk (first byte: 0 WebRTC manifest,
// 1 signaling manifest, anything else a library file). A manifest is
// refused only with its own words or the JSON reader's error; one that
// passes names exactly this build. A file the walk accepts is a whole
// ELF64 shared object of this machine.
#include <elf.h>

#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/fuzz_target.hpp"
#include "platform/json.hpp"
#include "platform/this_platform.hpp"
#include "smart-client/bridge/smart_error.hpp"
#include "smart-client/library/impl/elf_shape.hpp"
#include "smart-client/library/library_build.hpp"
#include "smart-client/library/smart_manifest.hpp"

namespace {

namespace smart = zyl::smart;
namespace build = zyl::smart::library_build;
using zyl::platform::Json;

void manifest(bool webrtc, std::string_view bytes) {
  const std::string receipt = webrtc ? "smart_module_receipt" : "signaling_receipt";
  const std::string configuration = webrtc ? "smart_module_configuration" : "signaling_configuration";
  Json document;
  try {
    document = smart::parseManifest(bytes, receipt);
    if (webrtc) smart::checkWebrtcManifest(document);
    else smart::checkSignalingManifest(document);
  } catch (const smart::ZYLSmartError& refused) {
    ZYL_FUZZ_CHECK(refused.code() == receipt || refused.code() == configuration);
    ZYL_FUZZ_CHECK(!refused.authentication() && refused.status() == 0);
    return;
  } catch (const zyl::platform::JsonError&) {
    return;
  }
  ZYL_FUZZ_CHECK(!bytes.empty() && bytes.size() <= 131'072);
  ZYL_FUZZ_CHECK(document.at("platform") == zyl::platform::kThisPlatform);
  ZYL_FUZZ_CHECK(document.at("configuration") == build::kConfiguration);
  if (webrtc) {
    ZYL_FUZZ_CHECK(document.at("abi") == build::kWebrtcAbi && document.at("abi").is_number_integer());
    ZYL_FUZZ_CHECK(document.at("revision") == build::webrtcRevision());
    ZYL_FUZZ_CHECK(document.at("architectures").size() == 1);
  } else {
    ZYL_FUZZ_CHECK(document.at("abi") == build::kSignalingAbi && document.at("abi").is_number_integer());
    ZYL_FUZZ_CHECK(document.at("architecture") == build::kArchitecture);
  }
}

void library(std::span<const std::uint8_t> file) {
  if (!smart::impl::elfShapeAccepted(file)) return;
  ZYL_FUZZ_CHECK(file.size() >= sizeof(Elf64_Ehdr));
  Elf64_Ehdr header;
  std::memcpy(&header, file.data(), sizeof header);
  ZYL_FUZZ_CHECK(header.e_type == ET_DYN && header.e_machine == build::kElfMachine);
  ZYL_FUZZ_CHECK(header.e_phoff + std::uint64_t{header.e_phnum} * sizeof(Elf64_Phdr) <= file.size());
  ZYL_FUZZ_CHECK(header.e_shoff + std::uint64_t{header.e_shnum} * sizeof(Elf64_Shdr) <= file.size());
}

}  // namespace

ZYL_FUZZ_TARGET(smart_manifest) {
  if (input.empty()) return;
  const auto rest = input.subspan(1);
  if (input[0] <= 1) {
    manifest(input[0] == 0, std::string_view(reinterpret_cast<const char*>(rest.data()), rest.size()));
  } else {
    library(rest);
  }
}
