#include "smart-client/library/smart_manifest.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <system_error>

#include "platform/this_platform.hpp"
#include "platform/unique_fd.hpp"
#include "smart-client/bridge/smart_error.hpp"
#include "smart-client/library/library_build.hpp"

namespace zyl::smart {
namespace {

using platform::Json;

constexpr off_t kManifestMaximum = 131'072;

[[noreturn]] void refuse(const std::string& word) { throw ZYLSmartError(word, false, 0); }

[[noreturn]] void fileError(const std::filesystem::path& file) {
  throw std::system_error(errno, std::generic_category(), file.string());
}

bool textIs(const Json& manifest, std::string_view key, std::string_view expected) {
  const auto member = manifest.find(key);
  return member != manifest.end() && member->is_string() && member->get_ref<const std::string&>() == expected;
}

bool integerIs(const Json& manifest, std::string_view key, std::int64_t expected) {
  const auto member = manifest.find(key);
  return member != manifest.end() && member->is_number_integer() && member->get<std::int64_t>() == expected;
}

bool architecturesAre(const Json& manifest, std::string_view expected) {
  const auto member = manifest.find("architectures");
  return member != manifest.end() && member->is_array() && member->size() == 1 && (*member)[0].is_string() &&
         (*member)[0].get_ref<const std::string&>() == expected;
}

}  // namespace

Json readManifest(const std::filesystem::path& file, const std::string& receiptWord,
                  const ManifestReadObserver& beforeRead) {
  const platform::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd) {
    if (errno == ELOOP) refuse(receiptWord);
    fileError(file);
  }
  struct stat attributes {};
  if (::fstat(fd.get(), &attributes) != 0) fileError(file);
  // Only a regular file has a size that tells what a read gives.
  if (!S_ISREG(attributes.st_mode) || attributes.st_size < 1 || attributes.st_size > kManifestMaximum)
    refuse(receiptWord);

  const auto size = static_cast<std::size_t>(attributes.st_size);
  if (beforeRead) beforeRead(size);
  std::string bytes(size + 1, '\0');
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const auto count = ::read(fd.get(), bytes.data() + filled, bytes.size() - filled);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) fileError(file);
    if (count == 0) break;
    filled += static_cast<std::size_t>(count);
  }
  bytes.resize(filled);
  return parseManifest(bytes, receiptWord);
}

Json parseManifest(std::string_view bytes, const std::string& receiptWord) {
  // The file may have grown since its size was read.
  if (bytes.empty() || bytes.size() > static_cast<std::size_t>(kManifestMaximum)) refuse(receiptWord);
  Json manifest = platform::parseJson(bytes);
  if (!manifest.is_object()) refuse(receiptWord);
  return manifest;
}

void checkWebrtcManifest(const Json& manifest) {
  const std::string receipt = "smart_module_receipt";
  if (!textIs(manifest, "platform", platform::kThisPlatform)) refuse(receipt);
  if (!architecturesAre(manifest, std::string(platform::kThisPlatform) + "-" + std::string(library_build::kArchitecture)))
    refuse(receipt);
  if (!textIs(manifest, "revision", library_build::webrtcRevision())) refuse(receipt);
  if (!integerIs(manifest, "abi", library_build::kWebrtcAbi)) refuse(receipt);
  if (!textIs(manifest, "configuration", library_build::kConfiguration)) refuse("smart_module_configuration");
}

void checkSignalingManifest(const Json& manifest) {
  const std::string receipt = "signaling_receipt";
  if (!textIs(manifest, "platform", platform::kThisPlatform)) refuse(receipt);
  if (!textIs(manifest, "architecture", library_build::kArchitecture)) refuse(receipt);
  if (!integerIs(manifest, "abi", library_build::kSignalingAbi)) refuse(receipt);
  if (!textIs(manifest, "configuration", library_build::kConfiguration)) refuse("signaling_configuration");
}

std::optional<std::string> manifestDigest(const Json& manifest) {
  const auto member = manifest.find(library_build::kDigestKey);
  if (member == manifest.end() || !member->is_string()) return std::nullopt;
  return member->get<std::string>();
}

}  // namespace zyl::smart
