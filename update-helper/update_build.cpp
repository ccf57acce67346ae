/*
 * Answers where updates come from and which local paths and limits the updater uses. With
 * ZYL_UPDATE_TEST_HOOKS defined, environment variables can override several answers, and
 * freezeTestHooks pins their values for the rest of the process. Without it those lookups are not
 * compiled in, and the built-in values or an empty optional are returned.
 */
#include "update-helper/update_build.hpp"

#include <cstdlib>
#include <map>
#include <string>
#include <utility>

#include "update-helper/generated/update_build.hpp"

namespace zyl::updates {
namespace {

#ifdef ZYL_UPDATE_TEST_HOOKS
// A hook must be listed here to survive freezing; one left out would read as unset afterwards.
constexpr const char* kHooks[] = {"ZYL_UPDATE_TEST_ORIGIN", "ZYL_UPDATE_TEST_CA_FILE", "ZYL_UPDATE_TEST_DPKG_ROOT",
                                  "ZYL_UPDATE_TEST_HOME",   "ZYL_UPDATE_TEST_PROBES",  "ZYL_UPDATE_TEST_PKEXEC"};

// Empty until freezeTestHooks fills it, which differs from holding an empty map: that means frozen
// with no hook set.
std::optional<std::map<std::string, std::string>>& frozen() {
  static std::optional<std::map<std::string, std::string>> values;
  return values;
}

// Once frozen, only the stored values count, so a variable set or changed later has no effect. An
// empty variable counts as unset.
std::optional<std::string> environment(const char* name) {
  if (frozen()) {
    const auto found = frozen()->find(name);
    if (found == frozen()->end()) return std::nullopt;
    return found->second;
  }
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}
#endif

}  // namespace

void freezeTestHooks() {
#ifdef ZYL_UPDATE_TEST_HOOKS
  std::map<std::string, std::string> values;
  // Goes through environment(), so a second call copies the frozen values and changes nothing.
  for (const char* hook : kHooks)
    if (auto value = environment(hook)) values.emplace(hook, *value);
  frozen() = std::move(values);
#endif
}

std::string origin() {
#ifdef ZYL_UPDATE_TEST_HOOKS
  if (auto value = environment("ZYL_UPDATE_TEST_ORIGIN")) return *value;
#endif
  return std::string(generated::kOrigin);
}

std::string feedAddress(std::string_view platform, std::string_view architecture) {
  // "linux" and "amd64" give the origin followed by "/updates/linux-amd64.tsv".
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

std::optional<std::string> testAccountHome() {
#ifdef ZYL_UPDATE_TEST_HOOKS
  return environment("ZYL_UPDATE_TEST_HOME");
#else
  return std::nullopt;
#endif
}

std::size_t applicationProbes() {
  constexpr std::size_t kProbes = 1200;
#ifdef ZYL_UPDATE_TEST_HOOKS
  // A value that does not start with a number makes stoul throw.
  if (auto value = environment("ZYL_UPDATE_TEST_PROBES")) return std::stoul(*value);
#endif
  return kProbes;
}

std::string administratorPrompt() {
#ifdef ZYL_UPDATE_TEST_HOOKS
  if (auto value = environment("ZYL_UPDATE_TEST_PKEXEC")) return *value;
#endif
  return "/usr/bin/pkexec";
}

std::string_view packagePrefix() { return generated::kPackagePrefix; }

}  // namespace zyl::updates
