#pragma once
// The phone, tablet and television client's own user-defaults domain, where
// it keeps "app-language", "streaming-settings", "host-configuration" and
// "receiver-requires-code". It stays apart from the desktop application's
// standard domain and its own language setting.
#include <string_view>

#include "platform/user_defaults.hpp"

namespace zyl::ui {

inline constexpr std::string_view kClientDefaultsDomain = "com.zyl.stream.mobile";

// The client's domain in platform::UserDefaults::defaultFolder(), which is
// read on each call; values of the same file share one in-memory copy.
platform::UserDefaults clientDefaults();

}  // namespace zyl::ui
