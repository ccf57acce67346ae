/*
 * Names the package and its signature in the cache and proves the package against a release.
 * verify works from the outside in: size and digest, signature, control, listing, then a trial
 * unpacking checked as an application. Each step throws on failure, so a returned tree has passed
 * them all, and extractTree can hold a later reading against it.
 */
#include "update-helper/package.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/code_signature.hpp"
#include "platform/unique_fd.hpp"
#include "update-helper/application_check.hpp"
#include "update-helper/digest.hpp"
#include "update-helper/failure.hpp"
#include "update-helper/mounted.hpp"
#include "update-helper/settings.hpp"

namespace zyl::updates {

std::filesystem::path package() {
  const auto& platform = settings().platform;
  const char* extension = platform == "macos" ? ".dmg" : platform == "windows" ? ".exe" : ".deb";
  return settings().cache / (std::string("package") + extension);
}

std::filesystem::path packageSignature() {
  auto path = package();
  path += std::string(platform::kSignatureSuffix);
  return path;
}

PackageTree verify(const Release& release) {
  const auto path = package();
  // O_NOFOLLOW makes a link fail to open; O_NONBLOCK keeps the open from hanging on a FIFO, which
  // the regular-file test then refuses.
  const platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat attributes {};
  if (!fd || ::fstat(fd.get(), &attributes) != 0 || !S_ISREG(attributes.st_mode) ||
      static_cast<std::uint64_t>(attributes.st_size) != release.bytes)
    throw Failure("checksum");
  const auto sha256 = descriptorSha256(fd.get());
  if (lowerHex(sha256) != release.sha256) throw Failure("checksum");
  if (!platform::signatureAccepted(path, sha256)) throw Failure("signature");

  checkControl(path, release.version);
  const auto tree = inspectPackage(path);
  const Mounted mounted(settings().cache / "mounted", tree);
  if (!apple_app(mounted.application(), release.version)) throw Failure("signature");
  return tree;
}

}  // namespace zyl::updates
