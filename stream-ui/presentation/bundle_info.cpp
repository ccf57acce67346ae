/*
 * Makes a bundle record whose single entry is the build's version, held as a JSON string.
 */
#include "stream-ui/presentation/bundle_info.hpp"

#include <string>

#include "stream-ui/presentation/build_version.hpp"

namespace zyl::ui {

ZYLBundleInfo ZYLBundleInfo::application() {
  ZYLBundleInfo info;
  info.entries.emplace(shortVersionKey, platform::Json(std::string(kBuildVersion)));
  return info;
}

}  // namespace zyl::ui
