#pragma once
// The text catalog key that the updates card shows for the client's state.
#include <string>
#include <string_view>

namespace zyl::player {

std::string updateMessageKey(std::string_view status, std::string_view error, bool requested);

}  // namespace zyl::player
