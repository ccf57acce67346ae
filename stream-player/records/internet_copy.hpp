#pragma once
// The texts of internet sessions in English or Indonesian. Any thread; no
// state and no cache, so every call asks the engine again. Never throws.
#include <string>
#include <string_view>

#include "smart-client/bridge/smart_json.hpp"

namespace zyl::player::InternetCopy {

// A key of the player's own rows is answered here, without the engine; any
// other key goes to the smart engine's "internet_copy" service; an unknown
// key, a failing service or a reply that is not a text gives the key itself.
std::string text(std::string_view key, bool english);

// The same through `protocol` in place of the engine's protocol services.
std::string text(std::string_view key, bool english, const smart::ZYLSmartJSON::EngineCall& protocol);

}  // namespace zyl::player::InternetCopy
