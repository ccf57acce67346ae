#pragma once
// Versions of the application as the update client compares them: three
// decimal parts, compared part by part.
#include <string_view>

namespace zyl::player {

// True only when both versions have exactly three decimal parts (after
// dropping empty pieces and pieces that are not numbers) and `installed`
// comes first.
bool isNewerRelease(std::string_view installed, std::string_view candidate);

}  // namespace zyl::player
