#include "update-helper/update_build.hpp"

#include <cstdlib>

#include "update-helper/generated/update_build.hpp"

namespace zyl::updates {
namespace {

#ifdef ZYL_UPDATE_TEST_HOOKS
std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}
#endif

}  // namespace

std::string origin() {
#ifdef ZYL_UPDATE_TEST_HOOKS
  if (auto value = environment("ZYL_UPDATE_TEST_ORIGIN")) return *value;
#endif
  return std::string(generated::kOrigin);
}

std::string feedAddress(std::string_view platform, std::string_view architecture) {
  return origin() + "/updates/" + std::string(platform) + "-" + std::string(architecture) + ".tsv";
}

std::optional<std::string> testAuthorityFile() {
#ifdef ZYL_UPDATE_TEST_HOOKS
  return environment("ZYL_UPDATE_TEST_CA_FILE");
#else
  return std::nullopt;
#endif
}

std::optional<std::string> testDpkgRoot() {
#ifdef ZYL_UPDATE_TEST_HOOKS
  return environment("ZYL_UPDATE_TEST_DPKG_ROOT");
#else
  return std::nullopt;
#endif
}

std::string_view packagePrefix() { return generated::kPackagePrefix; }

}  // namespace zyl::updates
