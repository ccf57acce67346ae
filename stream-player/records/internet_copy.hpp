#pragma once
// The texts of internet sessions in English or Indonesian. Any thread.
#include <string>
#include <string_view>

namespace zyl::player::InternetCopy {

// A key of the player's own rows is answered here; any other key goes to
// the smart engine's "internet_copy" service; an unknown key, or a failing
// service, gives the key itself.
std::string text(std::string_view key, bool english);

}  // namespace zyl::player::InternetCopy
