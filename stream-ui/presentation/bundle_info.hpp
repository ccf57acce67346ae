#pragma once
// What the client reads of the application it ships in: a map of entry
// names to JSON values, such as "CFBundleShortVersionString". A plain value.
#include <map>
#include <string>

#include "platform/json.hpp"

namespace zyl::ui {

struct ZYLBundleInfo {
  // The entry holding the version shown to people.
  static constexpr const char* shortVersionKey = "CFBundleShortVersionString";

  std::map<std::string, platform::Json, std::less<>> entries;

  // This build's own entries: its short version is the project's version.
  static ZYLBundleInfo application();
};

}  // namespace zyl::ui
